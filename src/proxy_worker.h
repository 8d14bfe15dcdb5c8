#pragma once

#include "proxy_profile.h"

#include <QObject>
#include <QProcess>

#include <string>

namespace tavrinvpn {

// Drives one external proxy core for one profile.
class ProxyWorker {
 public:
  ProxyWorker(ProxyProfile profile, QObject* parent);
  virtual ~ProxyWorker();

  ProxyWorker(const ProxyWorker&) = delete;
  ProxyWorker& operator=(const ProxyWorker&) = delete;

  virtual std::string GetProtocol() = 0;
  // Whether this worker takes part in a connection of its profile: the protocols match.
  virtual bool IsHit();
  // Kills the core when running; always clears the flags.
  virtual void Stop();
  virtual void Start() = 0;
  // The text framed by double quotes, nothing escaped.
  virtual std::string DoubleQuote(const std::string& text);

  // Fetches the helper's receiving keys; leaves both as they were when it cannot. With
  // `trustedListenerOnly`, only from a listener of the superuser or this user (see
  // RpcWorker::RequireTrustedListener).
  static bool GetOlmKey(std::string& identityKey, std::string& oneTimeKey,
                        bool trustedListenerOnly = false);

  // Starts `program` without arguments and hands it `line` on standard input, then closes it:
  // the way the obfuscator and tunnel cores take their settings.
  void StartWithStdinLine(const std::string& program, const std::string& line);

  // Public: the connection holder tests running_.
  bool started_;
  bool running_;
  ProxyProfile profile_;
  QProcess coreProcess_;
  int writeTimeout_;
};

}  // namespace tavrinvpn
