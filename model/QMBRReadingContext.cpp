/*
 * Snapshots account and settings by value.
 */
#include "model/QMBRReadingContext.h"

#include "model/QMBRAccount.h"
#include "model/QMBRConfiguration.h"

QMBRReadingContext QMBRReadingContext::current() {
    // Initialisers are positional: keep them in the struct's field order.
    return QMBRReadingContext{
        QMBRAccount::sharedInstance().screenName(),
        QMBRConfiguration::instance().showHiddenMetadata(),
        QMBRAccount::twitterWebHost(),
    };
}
