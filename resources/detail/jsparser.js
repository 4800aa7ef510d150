// The tweet detail page's script: turns the users, hashtags, lists and web links of the tweet text
// into links the screen routes ("http://CorvanaParser/User/<name>", ".../Hash/%23<tag>",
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
                href = PARSER + 'Hash/' + encodeURIComponent('#' + match[5]);  // searched as the hashtag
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

    // How tall the page's content is: the lowest element's bottom (floats included). The body fills
    // its view (height 100%), so its own scroll height says nothing about the content.
    function contentHeight(doc) {
        var all = doc.body ? doc.body.getElementsByTagName('*') : [];
        var h = 0;
        for (var i = 0; i < all.length; i++) h = Math.max(h, all[i].getBoundingClientRect().bottom);
        return Math.ceil(h + (global.scrollY || 0));
    }

    // The page tells the screen its height as soon as its document is parsed and its links are made,
    // without waiting for its pictures (a remote one may take long or never come), and again
    // whenever a picture arriving later changes it. The screen lays out what goes under the page
    // from these reports.
    function reportHeight() {
        var doc = global.document;
        var handlers = global.webkit && global.webkit.messageHandlers;
        if (!doc || !doc.body || !handlers || !handlers.corvanaPage) return;
        parseStuff();
        var h = contentHeight(doc);
        if (h === global.corvanaReportedHeight) return;
        global.corvanaReportedHeight = h;
        handlers.corvanaPage.postMessage({ height: h });
    }

    // Each document written into the window runs the script again: its listeners went with the
    // document before, and its height is reported anew.
    if (global.document && global.addEventListener) {
        global.corvanaReportedHeight = undefined;
        if (global.document.readyState === 'loading') global.document.addEventListener('DOMContentLoaded', reportHeight);
        else reportHeight();
        global.addEventListener('load', reportHeight);
        global.document.addEventListener('load', function (e) {
            if (e.target && e.target.nodeName === 'IMG') reportHeight();
        }, true);
    }

    global.parseStuff = parseStuff;
    global.corvanaTokenize = tokenize;
    if (typeof module !== 'undefined' && module.exports) module.exports = { tokenize: tokenize, parseStuff: parseStuff };
})(typeof window !== 'undefined' ? window : globalThis);
