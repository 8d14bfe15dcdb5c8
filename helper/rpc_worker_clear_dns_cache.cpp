/*
 * Answers "/clear-dns-cache" by handing DoShell a command line that flushes the DNS cache, then
 * replies "OK" whatever the command's outcome.
 */
#include "rpc_worker_clear_dns_cache.h"

#include "do_shell.h"

namespace httplib {

RpcWorkerClearDnsCache::RpcWorkerClearDnsCache() : RpcWorker("/clear-dns-cache") {}

std::string RpcWorkerClearDnsCache::Response(const nlohmann::json&) {
  DoShell("sudo dscacheutil -flushcache; sudo killall -HUP mDNSResponder");
  return "OK";
}

}  // namespace httplib
