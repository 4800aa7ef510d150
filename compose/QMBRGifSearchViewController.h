#pragma once
// The GIF picker: a grid of reactions to start from, the chosen service's trending GIFs, and a
// search field; tapping a GIF hands its address to the opener and closes the picker.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compose/QMBRGifSearch.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"

namespace kit {
class ScrollView;
class UrlSession;
class View;
}  // namespace kit

class QMBRGifSearchViewController final : public kit::ViewController, public kit::TextFieldDelegate {
public:
    static constexpr double kCellSize = 120;

    static std::shared_ptr<QMBRGifSearchViewController> init();
    ~QMBRGifSearchViewController() override;

    // Who receives the chosen GIF's address (gifViewControllerDidDisappear).
    void setPostController(std::function<void(const std::string& url)> receiver) { m_postController = std::move(receiver); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool isIndex() const { return m_isIndex; }
    QMBRGifSearch::Provider gifProvider() const { return m_gifProvider; }
    const std::vector<QMBRGifSearch::Item>& results() const { return m_results; }
    const std::shared_ptr<kit::TextField>& searchBar() const { return m_searchBar; }
    const std::shared_ptr<kit::ScrollView>& collectionView() const { return m_collectionView; }
    // Whether the grid's cell at position p is a big one (results: every twelfth from the first).
    bool isBigCell(size_t p) const { return !m_isIndex && p % 12 == 0; }

    void loadIndex();
    void loadTrending();
    void searchForGifs(const std::string& text);
    // The tap on cell t.
    void selectImage(size_t t);
    void doneButton();

    bool textFieldShouldReturn(kit::TextField& field) override;

private:
    void request(const std::string& url);
    void reloadGrid();

    QMBRGifSearch::Provider m_gifProvider = QMBRGifSearch::Provider::Giphy;
    bool m_isIndex = true;
    std::vector<QMBRGifSearch::Item> m_results;
    std::function<void(const std::string&)> m_postController;
    std::shared_ptr<kit::TextField> m_searchBar;
    std::shared_ptr<kit::ScrollView> m_collectionView;
    std::shared_ptr<kit::UrlSession> m_networkManager;
};
