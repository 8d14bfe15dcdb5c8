/*
 * Builds the tray icon and its menu once, keeping every entry in maps keyed by its English name so
 * the state views can show, hide, relabel and enable entries by that key. The one submenu lists
 * the locations, rebuilt from the session's country list with a flag icon, a VIP mark and the
 * whole Country stored in each action. Copies of a viewer share the same Qt objects through the
 * shared pointers, so a change made through any view shows in all.
 */
#include "ui_viewer.h"

#include "client_version.h"
#include "country.h"
#include "user_session.h"

#include <QIcon>
#include <QVariant>

#include <vector>

namespace tavrinvpn {

const std::string UiViewer::kSwitchCountryKey = "Switch Location";

UiViewer::UiViewer(std::shared_ptr<UserSession> session, QWidget* parent)
    : parent_(parent), userSession_(std::move(session)) {}

// No session: ReInitCountryActions and ShowBuyUnlessStore read userSession_ and need the other
// constructor.
UiViewer::UiViewer(QWidget* parent) : parent_(parent) {}

void UiViewer::InitUIs() {
  // The calls below set the menu order; a repeated name would replace its map entry yet still add
  // a second menu item.
  qTrayMenu_ = std::make_shared<QMenu>(parent_);
  AddQAction("Connect", false);
  AddQAction("Connected", false);
  AddQAction("Disconnect", false);
  AddQAction("Membership Expired", false);
  AddQMemu(kSwitchCountryKey);
  AddQAction("Separator1", true);
  AddQAction("Auto Mode", false);
  AddQAction("Global Mode", false);
  AddQAction("TUN Mode", false);
  AddQAction("Separator2", true);
  AddQAction("Buy", false);
  AddQAction("Upgrade", false);
  AddQAction("Clear DNS Cache", false);
  AddQAction("About", false);
  AddQAction("Help", false);
  AddQAction("Separator3", true);
  AddQAction("Switch Account", false);
  AddQAction("Log Out", false);
  AddQAction("Exit", false);

  // at throws std::out_of_range for a name not added above, here and in every lookup by name.
  qActions_.at("Connected")->setIcon(QIcon(":/icons/green-dot.png"));
  qActions_.at("Membership Expired")->setEnabled(false);
  for (const char* mode : {"Auto Mode", "Global Mode", "TUN Mode"}) {
    qActions_.at(mode)->setCheckable(true);
  }

  // The tooltip carries the client version in parentheses after the product name.
  const QString tip = QString("TavrinVPN (") + kClientVersion + ")";
  qTrayIcon_ = std::make_shared<QSystemTrayIcon>(parent_);
  qTrayIcon_->setIcon(QIcon(":/icons/tray-icon.png"));
  qTrayIcon_->setToolTip(tip);
  qTrayIcon_->setContextMenu(qTrayMenu_.get());
  qTrayIcon_->setVisible(true);
}

void UiViewer::AddQAction(const std::string& name, bool separator) {
  auto action = std::make_shared<QAction>(QString::fromStdString(name), qTrayMenu_.get());
  qActions_[name] = action;
  // Added in call order, so the sequence in InitUIs is the menu's layout.
  qTrayMenu_->addAction(action.get());
  action->setSeparator(separator);
  if (separator) {
    // Qt's Linux styles draw a separator's text as a section title; the name is only its key.
    action->setText(QString());
  }
}

void UiViewer::AddQMemu(const std::string& name) {
  auto menu = std::make_shared<QMenu>(QString::fromStdString(name), qTrayMenu_.get());
  qMenus_[name] = menu;
  qTrayMenu_->addMenu(menu.get());
}

void UiViewer::HideAll() {
  for (auto& entry : qActions_) {
    // Separators stay visible so each state keeps its grouping.
    if (!entry.second->isSeparator()) {
      entry.second->setVisible(false);
    }
  }
  for (auto& entry : qMenus_) {
    entry.second->setVisible(false);
  }
}

std::map<std::string, std::shared_ptr<QAction>> UiViewer::GetQActions() { return qActions_; }

std::shared_ptr<QMenu> UiViewer::GetQTrayMenus() { return qTrayMenu_; }

std::shared_ptr<QMenu> UiViewer::GetSwitchCountryMenu() { return qMenus_.at(kSwitchCountryKey); }

QList<QAction*> UiViewer::GetCountryActions() { return GetSwitchCountryMenu()->actions(); }

// Separators are included; the submenu is set apart because it is not in qActions_.
void UiViewer::SetMenusEnabled(bool enabled) {
  for (auto& entry : qActions_) {
    entry.second->setEnabled(enabled);
  }
  qMenus_.at(kSwitchCountryKey)->setEnabled(enabled);
}

void UiViewer::ReInitCountryActions() {
  auto menu = qMenus_.at(kSwitchCountryKey);
  // Removes the previous country entries, so repeated calls do not pile them up.
  menu->clear();
  const std::vector<Country> countries = userSession_->countries_;
  // An empty list leaves the submenu empty.
  if (countries.empty()) {
    return;
  }
  for (const Country& country : countries) {
    // The first two letters, uppercased in ASCII, name the flag: "us" gives "US" and the icon
    // ":/icons/US.png"; a shorter code is used as it is.
    std::string code = country.countryCode.substr(0, 2);
    for (char& c : code) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      }
    }
    // This country code is left out of the menu while enableMsAppStore_ is set.
    if (userSession_->enableMsAppStore_ && code == "TW") {
      continue;
    }
    // Only for a user with isPaidNetwork_ false: a country with fnetStatus -1 and pnetStatus 1
    // gets " (VIP)" after its name.
    const bool vip =
        !userSession_->isPaidNetwork_ && country.fnetStatus == -1 && country.pnetStatus == 1;
    QString label = QString::fromUtf8(country.countryName.c_str());
    if (vip) {
      label += " (VIP)";
    }
    QAction* action =
        menu->addAction(QIcon(QString::fromStdString(":/icons/" + code + ".png")), label);
    // A copy carries the computed vip flag in the action's data, so a handler can read the Country
    // back from the QVariant.
    Country stored = country;
    stored.vip = vip;
    action->setData(QVariant::fromValue(stored));
    action->setCheckable(true);
    action->setVisible(true);
  }
}

void UiViewer::Show(const std::string& name) { qActions_.at(name)->setVisible(true); }

void UiViewer::ShowBuyUnlessStore() {
  // Visible only while enableMsAppStore_ is off.
  qActions_.at("Buy")->setVisible(!userSession_->enableMsAppStore_);
}

void UiViewer::SetText(const std::string& name, const char* text) {
  qActions_.at(name)->setText(text);
}

void UiViewer::SetTrayIcon(const char* path) { qTrayIcon_->setIcon(QIcon(path)); }

}  // namespace tavrinvpn
