#pragma once
// Registers the model's record classes (QMBRMessage, QMBRStatus, QMBRUser, QMBRUrlEntity) with the
// keyed-archive registry. The app calls it at start-up and tests before they archive; it may run
// more than once.
void QMBRRegisterArchiveClasses();
