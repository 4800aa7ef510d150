#pragma once
// The application-wide network activity flag (the status-bar spinner of a phone). Whoever runs
// requests sets it; the shell shows it. Thread-safe.
namespace kit::networkActivity {

void setVisible(bool visible);
bool isVisible();

}  // namespace kit::networkActivity
