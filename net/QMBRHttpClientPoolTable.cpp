#include "net/QMBRHttpClientPool.h"
#include "net/BufferClient.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRImageClient.h"
#include "net/QMBRSchedulerClient.h"
#include "net/QMBRShortenerClient.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterListClient.h"
#include "net/QMBRTwitterStreamClient.h"
#include "net/QMBRTwitterTrendsClient.h"
#include "net/QMBRTwitterUserClient.h"
#include "net/QMBRVideoClient.h"
#include "net/ReadabilityOAuthHttpClient.h"
#include "net/TwitLongerClient.h"

// The standard table of client classes by type number. Type 3 (QMBRIconDownloader) is not
// listed: the avatar cache registers it (see QMBRHttpClientPool.h), or one line here may.
void QMBRHttpClientPool::registerStandardClientClasses() {
    registerClientClass<QMBRTwitterClient>(0, "QMBRTwitterClient");
    registerClientClass<QMBRTwitterStreamClient>(1, "QMBRTwitterStreamClient");
    registerClientClass<QMBRTwitterTrendsClient>(2, "QMBRTwitterTrendsClient");
    registerClientClass<QMBRTwitterUserClient>(4, "QMBRTwitterUserClient");
    registerClientClass<QMBRExternalServicesClient>(5, "QMBRExternalServicesClient");
    registerClientClass<QMBRTwitterListClient>(6, "QMBRTwitterListClient");
    registerClientClass<TwitLongerClient>(7, "TwitLongerClient");
    registerClientClass<QMBRSchedulerClient>(8, "QMBRSchedulerClient");
    registerClientClass<QMBRImageClient>(9, "QMBRImageClient");
    registerClientClass<QMBRVideoClient>(10, "QMBRVideoClient");
    registerClientClass<QMBRShortenerClient>(11, "QMBRShortenerClient");
    registerClientClass<BufferClient>(12, "BufferClient");
    registerClientClass<ReadabilityOAuthHttpClient>(13, "ReadabilityOAuthHttpClient");
}
