#pragma once

#include "message_dlg_data.h"

#include <QDialog>
#include <QTimer>

#include <map>
#include <memory>
#include <string>

class QKeyEvent;
class QWidget;

namespace Ui {
class MessageDlg;
}

namespace tavrinvpn {

// The client's one notification window: a small frameless box near the top right corner whose
// picture, title and text come from a table of message kinds.
class MessageDlg : public QDialog {
  Q_OBJECT

 public:
  MessageDlg(MessageDlgType type, const std::string& text, QWidget* parent, int autoCloseSecs);
  ~MessageDlg() override;

  // An information box with a status picture, run modally and destroyed when it closes.
  static void ShowMessageBox(QWidget* parent, const std::string& text, int autoCloseSecs,
                             MessageDlgIcon icon);

  void SetIcon(MessageDlgIcon icon);
  void SetGoURL(std::string url);
  void SetConnectingAnimation(bool on);

  MessageDlgType GetType() const { return type_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private slots:
  void CheckAutoClose();
  void UpdateConnectingText();
  void GoRun();

 private:
  static void InitTypeData();

  static std::map<MessageDlgType, MessageDlgData> messageDlgTypeData_;

  MessageDlgType type_;
  std::shared_ptr<Ui::MessageDlg> ui_;
  int autoCloseSecs_;
  std::shared_ptr<QTimer> autoCloseTimer_;
  std::string goUrl_;
  int connectingDots_ = 0;
  std::shared_ptr<QTimer> connectingTimer_;
};

}  // namespace tavrinvpn
