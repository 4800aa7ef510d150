/*
 * Ties the model's archivable classes to the shared keyed-archive registry: four record classes
 * are entered here under their own kClassName, while QMBRFilter and QMBRList are left to their own
 * registerArchiveClass methods.
 */
#include "model/QMBRArchiveClasses.h"

#include "kit/foundation/KeyedArchive.h"
#include "model/QMBRFilter.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "model/QMBRUrlEntity.h"
#include "model/QMBRUser.h"
#include "model/QMBRList.h"

void QMBRRegisterArchiveClasses() {
    auto& registry = kit::ArchiveRegistry::shared();
    registry.registerClass<QMBRMessage>(QMBRMessage::kClassName);
    registry.registerClass<QMBRStatus>(QMBRStatus::kClassName);
    registry.registerClass<QMBRUser>(QMBRUser::kClassName);
    registry.registerClass<QMBRUrlEntity>(QMBRUrlEntity::kClassName);
    QMBRFilter::registerArchiveClass();
    QMBRList::registerArchiveClass();
}
