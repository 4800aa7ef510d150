#include "net/QMBRHttpClientPool.h"

// The standard table of client classes by type number. A class that a later part of the system
// builds is added here when it exists; type 3 (QMBRIconDownloader) registers itself from the
// avatar cache, or may be added here with one line.
void QMBRHttpClientPool::registerStandardClientClasses() {}
