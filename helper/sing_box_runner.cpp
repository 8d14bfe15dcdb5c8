#include "sing_box_runner.h"

#include <iostream>
#include <vector>

namespace httplib {

std::mutex SingBoxRunner::mutex_;
std::map<std::string, std::string> SingBoxRunner::params_;
std::thread SingBoxRunner::thread_;
std::shared_ptr<TinyProcessLib::Process> SingBoxRunner::process_;

void SingBoxRunner::Start(const std::map<std::string, std::string>& params) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!params_.empty()) return;
  params_ = params;
  std::string exePath = params_["exePath"];
  std::string configJson = params_["configJson"];
  // No shell: the path and the argument reach the core exactly as they are.
  auto process =
      std::make_shared<TinyProcessLib::Process>(std::vector<std::string>{exePath, "service"});
  process_ = process;
  // The waiter, not this thread, writes the configuration: a core that does not read its input
  // then blocks only its own waiter, never the runner or other requests.
  thread_ = std::thread(&SingBoxRunner::WaitForExit, process, configJson + "\n");
  thread_.detach();
}

void SingBoxRunner::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (params_.empty()) return;
  process_->Kill(false);
  params_.clear();
  std::cout << "TavrinVPNConfusionS process killed" << std::endl;
}

void SingBoxRunner::WaitForExit(std::shared_ptr<TinyProcessLib::Process> process,
                                std::string input) {
  process->Write(input);  // a core that is gone already shows in its exit status
  process->CloseStdin();
  int status = process->GetExitStatus();
  std::lock_guard<std::mutex> lock(mutex_);
  // A core that ended by itself leaves the runner Idle, so that the next "run" starts a core;
  // a core that a later Start replaced changes nothing.
  if (process_ == process) {
    params_.clear();
    process_.reset();
  }
  std::cout << "TavrinVPNConfusionS return: " << status << " ("
            << (status == 0 ? "success" : "failure") << ")" << std::endl;
}

}  // namespace httplib
