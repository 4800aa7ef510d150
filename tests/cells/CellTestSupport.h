#pragma once
// What the tweet-row tests share: a table showing one row, and a reset of the appearance and
// avatar singletons the row reads, so each test starts from the same palette and settings.
#include <memory>
#include <vector>

#include "cells/QMBRStatusAltCell.h"
#include "kit/net/Reachability.h"
#include "kit/ui/TableView.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRImages.h"

namespace corvana::testing {

// One tweet row in a table, as a list screen would show it; records the rows selected.
class OneRowList : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    std::shared_ptr<QMBRStatusAltCell> cell;
    std::vector<int64_t> selected;

    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override { return 1; }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&,
                                                                       const kit::IndexPath&) override {
        return cell;
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {
        return 200;
    }
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) override {
        selected.push_back(p.row);
    }
};

}  // namespace corvana::testing
