#pragma once
// The read-later account: user name, password (kept in the keychain) and the service that saves
// pages. With Readability chosen it signs in by xAuth and keeps the token it gets; a token already
// stored is replaced only by a new sign-in that succeeded.
#include <memory>

#include "kit/components/ProgressOverlay.h"
#include "kit/foundation/Token.h"
#include "net/ReadabilityXAuthHttpClient.h"
#include "settings/UICTableViewController.h"

class QMBRInstaPaperViewController : public UICTableViewController, public ReadabilityXAuthHttpClientDelegate {
public:
    QMBRInstaPaperViewController();
    void setupPrototypes() override;
    void viewWillAppear(bool animated) override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    void signIn();
    void ReadabilityXAuthHttpClientDidSuccessWithToken(ReadabilityXAuthHttpClient&, const kit::OAuthToken& token) override;
    void ReadabilityXAuthHttpClientDidFailWithError(ReadabilityXAuthHttpClient&,
                                                    const std::optional<kit::UrlError>& error) override;

    const std::shared_ptr<ReadabilityXAuthHttpClient>& client() const { return m_client; }
    const std::shared_ptr<kit::ProgressOverlay>& overlay() const { return m_overlay; }

protected:
    bool reloadsSettingsOnDisappear() const override { return false; }
    bool setsRowAccessories() const override { return false; }

private:
    void showMessage(const std::string& text, bool thenHide);
    // The row that signs in to Readability, while the provider is Readability.
    std::shared_ptr<UICPrototypeTableCell> m_signInRow;
    std::shared_ptr<ReadabilityXAuthHttpClient> m_client;
    std::shared_ptr<kit::ProgressOverlay> m_overlay;
    kit::Token m_hideOverlay;
};
