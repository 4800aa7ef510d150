/*
 * Holds the one installed hooks object in a function-local static, which starts as null and serves
 * getter and setter alike.
 */
#include "net/QMBRApplicationHooks.h"

namespace {
std::shared_ptr<QMBRApplicationHooks>& installed() {
    static std::shared_ptr<QMBRApplicationHooks> hooks;
    return hooks;
}
}  // namespace

std::shared_ptr<QMBRApplicationHooks> QMBRApplicationHooks::shared() { return installed(); }
void QMBRApplicationHooks::setShared(std::shared_ptr<QMBRApplicationHooks> hooks) { installed() = std::move(hooks); }
