#pragma once

#include "bind_device.h"

#include <QDialog>
#include <QPushButton>

#include <memory>
#include <vector>

namespace Ui {
class SelectPhoneDlg;
}

namespace tavrinvpn {

class UserSession;

// Lists the phones bound to the account, one button each; a click makes that phone the one whose
// location choice this computer follows.
class SelectPhoneDlg : public QDialog {
  Q_OBJECT

 public:
  SelectPhoneDlg(std::shared_ptr<UserSession> session, QWidget* parent);
  ~SelectPhoneDlg() override;

  void MakeDeviceButtons();
  void onDeviceClicked(BindDevice device);

  const std::vector<std::shared_ptr<QPushButton>>& GetDeviceButtons() const {
    return deviceButtons_;
  }

 private:
  std::shared_ptr<Ui::SelectPhoneDlg> ui_;
  std::shared_ptr<UserSession> userSession_;
  std::vector<std::shared_ptr<QPushButton>> deviceButtons_;
};

}  // namespace tavrinvpn
