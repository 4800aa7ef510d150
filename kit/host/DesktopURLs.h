#pragma once
// URLs the app hands to other applications (web pages, mail, telephone) open with the desktop's
// default handler for their scheme, after installDesktopURLHandler().
namespace kit::host {

void installDesktopURLHandler();

}  // namespace kit::host
