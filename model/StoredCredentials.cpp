/*
 * Saves a credential across two stores that share no transaction, by noting what each held before
 * and writing that back if the last step fails.
 */
#include "model/StoredCredentials.h"

#include "kit/foundation/UserDefaults.h"
#include "kit/system/Keychain.h"

namespace StoredCredentials {

bool store(const Pair& pair) {
    auto& keychain = kit::Keychain::shared();
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // Read before the overwrite, because the undo below needs the old secret and must know whether
    // there was one.
    auto previousSecret = keychain.stringForKey(pair.service, pair.secretKey);
    if (!keychain.setString(pair.service, pair.secretKey, pair.secret)) return false;

    kit::Value previousValue = defaults.objectForKey(pair.defaultsKey);
    kit::Value previousStale =
        pair.staleDefaultsKey.empty() ? kit::Value() : defaults.objectForKey(pair.staleDefaultsKey);
    defaults.setObject(kit::Value(pair.value), pair.defaultsKey);
    if (!pair.staleDefaultsKey.empty()) defaults.removeObjectForKey(pair.staleDefaultsKey);
    // Nothing is undone once the defaults are saved; from here on the code only runs after a
    // failed save.
    if (defaults.synchronize()) return true;

    defaults.setObject(previousValue, pair.defaultsKey);
    if (!pair.staleDefaultsKey.empty()) defaults.setObject(previousStale, pair.staleDefaultsKey);
    // A secret that did not exist before is removed rather than left behind without its public
    // half.
    if (previousSecret) {
        (void)keychain.setString(pair.service, pair.secretKey, *previousSecret);
    } else {
        (void)keychain.removeItem(pair.service, pair.secretKey);
    }
    return false;
}

}  // namespace StoredCredentials
