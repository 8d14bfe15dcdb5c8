#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class SwitchCountryDlg;
}

namespace tavrinvpn {

// Two numbered steps that tell the user how to change the location: choose it on the phone,
// then disconnect and connect again on the computer.
class SwitchCountryDlg : public QDialog {
  Q_OBJECT

 public:
  explicit SwitchCountryDlg(QWidget* parent);
  ~SwitchCountryDlg() override;

 private:
  std::shared_ptr<Ui::SwitchCountryDlg> ui_;
};

}  // namespace tavrinvpn
