#include "rpc/rpc_worker.h"
#include "rpc_worker_clear_dns_cache.h"
#include "rpc_worker_get_keys.h"
#include "rpc_worker_sing_box.h"
#include "tun_core_path.h"

#include <memory>
#include <vector>

int main(int, char*[]) {
  // Before any request: an update may replace this program's file while it runs.
  httplib::OwnDirectory();
  std::vector<std::shared_ptr<httplib::RpcWorker>> workers = {
      std::make_shared<httplib::RpcWorkerSingBox>(),
      std::make_shared<httplib::RpcWorkerClearDnsCache>(),
      std::make_shared<httplib::RpcWorkerGetKeys>()};
  return httplib::RpcWorker::StartServer(workers);
}
