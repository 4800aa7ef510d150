#pragma once
// Registers the composer with the screen factory as "compose". Its parameters, all optional:
//   "mode"        "new" (default), "reply", "quote", "edit", "dm", or "dm_picker" (a direct message
//                 whose recipient is asked for when the composer first appears)
//   "text"        new and edit: the text; reply: the names answered ("@ann "), added to what is
//                 being written
//   "message"     reply, quote, edit and dm: the tweet (a QMBRMessage object)
//   "screen_name" dm: the recipient
//   "quote_link"  quote: the quoted tweet's link
//   "account_id"  the account to post from; absent: the current one
// The screen made is the composer in its own navigation controller.
// Also registers "compose.draft": the composer over the shared compose state as it stands,
// presented at once; "text", when given, replaces the draft's text first.
// And "compose.row": what a tweet row's menus compose, prepared on the shared compose state and
// presented at once: "kind" "text" (a quote or a posted link), "reply", "dm" or "retweet_comment";
// "text", "message", "status_id", "link", "auto_populate" (false: the reply names only whom "text"
// names) and "buffer" (queue through Buffer).
#include "compose/QMBRTweetPostViewController.h"
#include "kit/foundation/Value.h"

void corvanaRegisterComposeScreen();

// The request the parameters above describe; empty when the mode is not one of them.
std::optional<QMBRComposeRequest> corvanaComposeRequestFromParams(const kit::Value& params, bool* pickRecipient = nullptr);
