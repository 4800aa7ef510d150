// The tweet detail page's script: turns the users, hashtags, lists and web links of the tweet text
// into links the screen routes ("http://CorvanaParser/User/<name>", ".../Hash/<tag>",
// ".../List/<owner>/<list>", and the web links themselves).
//
// The text arrives escaped; this walks its text nodes and builds the links as elements, so nothing
// in the tweet is ever parsed as markup here.
(function (global) {
    'use strict';

    var PARSER = 'http://CorvanaParser/';
    // A web link, a list (@owner/list), a user (@name) or a hashtag (#tag), in that order of preference.
    var TOKEN = /(https?:\/\/[^\s"<>]+)|@([A-Za-z0-9_]{1,20})\/([A-Za-z][A-Za-z0-9_\-]{0,24})|@([A-Za-z0-9_]{1,20})|#([^\s!-\/:-@\[-\^`{-~\u3000\u3001\u3002]+)/g;

    // Trailing punctuation a sentence adds after a link is not part of it.
    function trimLink(link) {
        var m = /[.,;:!?)\]'"]+$/.exec(link);
        return m ? link.slice(0, m.index) : link;
    }

    // The pieces of one text: strings and {href, label} links, in order.
    function tokenize(text) {
        var pieces = [];
        var last = 0;
        var match;
        TOKEN.lastIndex = 0;
        while ((match = TOKEN.exec(text)) !== null) {
            var start = match.index;
            var label = match[0];
            var href;
            // A mention or hashtag glued to a word ("mail@host", "a#b") is not one.
            if (!match[1] && start > 0 && /[A-Za-z0-9_]/.test(text.charAt(start - 1))) continue;
            if (match[1]) {
                label = trimLink(match[1]);
                href = label;
            } else if (match[2]) {
                href = PARSER + 'List/' + encodeURIComponent(match[2]) + '/' + encodeURIComponent(match[3]);
            } else if (match[4]) {
                href = PARSER + 'User/' + encodeURIComponent(match[4]);
            } else {
                if (/^[0-9]+$/.test(match[5])) continue;  // "#1" is a number, not a hashtag
                href = PARSER + 'Hash/' + encodeURIComponent(match[5]);
            }
            if (start > last) pieces.push(text.slice(last, start));
            pieces.push({ href: href, label: label });
            last = start + label.length;
            TOKEN.lastIndex = last;
        }
        if (last < text.length) pieces.push(text.slice(last));
        return pieces;
    }

    function linkify(root, doc) {
        var walker = doc.createTreeWalker(root, 4 /* NodeFilter.SHOW_TEXT */, null);
        var nodes = [];
        for (var n = walker.nextNode(); n; n = walker.nextNode()) {
            var inLink = false;
            for (var p = n.parentNode; p && p !== root; p = p.parentNode) {
                if (p.nodeName === 'A') { inLink = true; break; }
            }
            if (!inLink) nodes.push(n);
        }
        nodes.forEach(function (node) {
            var pieces = tokenize(node.nodeValue);
            if (pieces.length === 1 && typeof pieces[0] === 'string') return;
            var fragment = doc.createDocumentFragment();
            pieces.forEach(function (piece) {
                if (typeof piece === 'string') {
                    fragment.appendChild(doc.createTextNode(piece));
                } else {
                    var a = doc.createElement('a');
                    a.setAttribute('href', piece.href);
                    a.textContent = piece.label;
                    fragment.appendChild(a);
                }
            });
            node.parentNode.replaceChild(fragment, node);
        });
    }

    function parseStuff() {
        var doc = global.document;
        if (!doc) return;
        var status = doc.getElementById('tweetStatus');
        if (status) linkify(status, doc);
    }

    global.parseStuff = parseStuff;
    global.corvanaTokenize = tokenize;
    if (typeof module !== 'undefined' && module.exports) module.exports = { tokenize: tokenize, parseStuff: parseStuff };
})(typeof window !== 'undefined' ? window : globalThis);
