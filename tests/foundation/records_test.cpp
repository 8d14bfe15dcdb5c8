/*
 * Checks the plain record types the client passes around: the proxy profile with its positional
 * constructor and option maps, the country record that must travel inside a QVariant, and the
 * device and user records. Most tests pin where each constructor argument lands and what the
 * defaults hold.
 */
#include "bind_device.h"
#include "country.h"
#include "proxy_profile.h"
#include "user_profiles.h"

#include <QMetaType>
#include <QVariant>

#include <gtest/gtest.h>

namespace tavrinvpn {
namespace {

ProxyProfile MakeProfile() {
  // Each argument has a distinct value, so misaligning the long positional order shows up in the
  // next test.
  return ProxyProfile("10.1.2.3", "aes-256-gcm", "c3RhbXA=", 8388, 12377, "Somewhere",
                      kProxyModeTun, "/app/bt.acl", "/app/bridge", "/app/global.conf", 10077,
                      "/app/tunnel", "/app/obfs", 12378, "http", "obfs.example",
                      {{"protocol", "ss"}, {"exePath", "/app"}}, {{"trojan_port", 443}},
                      {{"trojan_mux_enabled", true}});
}

TEST(ProxyProfile, ConstructorFillsEveryFieldInItsPlace) {
  ProxyProfile p = MakeProfile();
  EXPECT_EQ(p.ip, "10.1.2.3");
  EXPECT_EQ(p.encryption, "aes-256-gcm");
  EXPECT_EQ(p.stamp, "c3RhbXA=");
  EXPECT_EQ(p.ps_port, 8388);
  EXPECT_EQ(p.socks_port, 12377);
  EXPECT_EQ(p.country_name, "Somewhere");
  EXPECT_EQ(p.proxy_mode, kProxyModeTun);
  EXPECT_EQ(p.bt_acl_path, "/app/bt.acl");
  EXPECT_EQ(p.bridge_exe_path, "/app/bridge");
  EXPECT_EQ(p.bridge_global_conf_path, "/app/global.conf");
  EXPECT_EQ(p.http_port, 10077);
  EXPECT_EQ(p.tunnel_exe_path, "/app/tunnel");
  EXPECT_EQ(p.obfs_exe_path, "/app/obfs");
  EXPECT_EQ(p.obfs_port, 12378);
  EXPECT_EQ(p.obfs, "http");
  EXPECT_EQ(p.obfs_host, "obfs.example");
  // Protocol and executable path come from the string option map, not from fields of their own.
  EXPECT_EQ(p.GetProtocol(), "ss");
  EXPECT_EQ(p.GetExePath(), "/app");
  EXPECT_EQ(p.int_params.at("trojan_port"), 443);
  EXPECT_TRUE(p.bool_params.at("trojan_mux_enabled"));
}

TEST(ProxyProfile, DefaultIsEmptyWithZeroNumbersAndMode) {
  ProxyProfile p;
  EXPECT_EQ(p.ps_port, 0);
  EXPECT_EQ(p.socks_port, 0);
  EXPECT_EQ(p.http_port, 0);
  EXPECT_EQ(p.obfs_port, 0);
  EXPECT_EQ(p.proxy_mode, kProxyModeAuto);
  EXPECT_TRUE(p.ip.empty());
  EXPECT_TRUE(p.str_params.empty());
}

TEST(ProxyProfile, MissingOptionsReadEmptyWithoutInsertingKeys) {
  ProxyProfile p;
  p.str_params["other"] = "x";
  // Reading a missing option returns empty and must not add the key, so the map still holds one
  // entry.
  EXPECT_EQ(p.GetProtocol(), "");
  EXPECT_EQ(p.GetExePath(), "");
  EXPECT_EQ(p.str_params.size(), 1u);
}

TEST(ProxyProfile, CopiesAreIndependentAndSelfAssignmentKeepsMaps) {
  ProxyProfile source = MakeProfile();
  ProxyProfile copy = source;
  // Changes to the copy's maps must not reach the source, so copying is deep.
  copy.str_params["protocol"] = "trojan";
  copy.int_params.clear();
  EXPECT_EQ(source.GetProtocol(), "ss");
  EXPECT_EQ(source.int_params.size(), 1u);

  ProxyProfile& alias = source;
  // Self-assignment through an alias must keep all three maps, with sizes 2, 1 and 1.
  source = alias;
  EXPECT_EQ(source.str_params.size(), 2u);
  EXPECT_EQ(source.int_params.size(), 1u);
  EXPECT_EQ(source.bool_params.size(), 1u);
}

TEST(Country, DefaultHasUnknownNetworkStatus) {
  Country c;
  // -1 marks a status that is not yet known, distinct from 0 and 1.
  EXPECT_EQ(c.fnetStatus, -1);
  EXPECT_EQ(c.pnetStatus, -1);
  EXPECT_FALSE(c.vip);
  EXPECT_TRUE(c.id.empty() && c.countryName.empty() && c.countryCode.empty());
}

TEST(Country, SurvivesAQVariantFieldByField) {
  Country c("7", "Somewhere", "sw", -1, 1, true);
  QVariant v = QVariant::fromValue(c);
  // The type must be registered under its namespaced name for QVariant to carry it and convert it
  // back.
  EXPECT_STREQ(v.typeName(), "tavrinvpn::Country");
  ASSERT_TRUE(v.canConvert<Country>());
  Country back = v.value<Country>();
  EXPECT_EQ(back.id, "7");
  EXPECT_EQ(back.countryName, "Somewhere");
  EXPECT_EQ(back.countryCode, "sw");
  EXPECT_EQ(back.fnetStatus, -1);
  EXPECT_EQ(back.pnetStatus, 1);
  EXPECT_TRUE(back.vip);
  EXPECT_EQ(QMetaType::type("tavrinvpn::Country"), qMetaTypeId<Country>());
}

TEST(BindDeviceAndUserProfiles, HoldTheirTexts) {
  BindDevice d("id-1", "Phone", "4");
  EXPECT_EQ(d.device_id, "id-1");
  EXPECT_EQ(d.device_name, "Phone");
  EXPECT_EQ(d.device_os, "4");
  BindDevice empty;
  EXPECT_TRUE(empty.device_id.empty() && empty.device_name.empty() && empty.device_os.empty());
  UserProfiles u("a@example.org", "secret");
  EXPECT_EQ(u.username, "a@example.org");
  EXPECT_EQ(u.password, "secret");
  EXPECT_TRUE(UserProfiles().username.empty());
}

}  // namespace
}  // namespace tavrinvpn
