#include "platform/sim/sim_keychain.h"

#include <nlohmann/json.hpp>

#include <set>

#include <orla/models/text.h>
#include "platform/posix/curl_http.h"
#include "platform/sim/sim_desktop.h"

namespace orla::sim {

KeychainStatus SimKeychain::refusal() const {
  switch (access_) {
    case SimKeychainAccess::locked: return KeychainStatus::interactionNotAllowed;
    case SimKeychainAccess::denied: return KeychainStatus::authorizationDenied;
    case SimKeychainAccess::unlocked: break;
  }
  return KeychainStatus::success;
}

KeychainLookup SimKeychain::copy(std::string_view service, std::string_view account) const {
  std::lock_guard lock(mutex_);
  if (auto refused = refusal(); refused != KeychainStatus::success) return {refused, std::nullopt};
  auto it = items_.find(std::pair(std::string(service), std::string(account)));
  if (it == items_.end()) return {KeychainStatus::itemNotFound, std::nullopt};
  return {KeychainStatus::success, it->second};
}

KeychainStatus SimKeychain::add(std::string_view service, std::string_view account,
                                std::string_view data) {
  std::lock_guard lock(mutex_);
  if (auto refused = refusal(); refused != KeychainStatus::success) return refused;
  auto [it, added] = items_.try_emplace(std::pair(std::string(service), std::string(account)), data);
  return added ? KeychainStatus::success : KeychainStatus::duplicateItem;
}

KeychainStatus SimKeychain::remove(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  if (auto refused = refusal(); refused != KeychainStatus::success) return refused;
  return items_.erase(std::pair(std::string(service), std::string(account))) > 0
             ? KeychainStatus::success
             : KeychainStatus::itemNotFound;
}

std::vector<SimKeychainItem> SimKeychain::items() const {
  std::lock_guard lock(mutex_);
  std::vector<SimKeychainItem> list;
  for (const auto& [key, data] : items_) list.push_back({key.first, key.second, data});
  return list;
}

void SimKeychain::setItems(const std::vector<SimKeychainItem>& items) {
  std::lock_guard lock(mutex_);
  items_.clear();
  for (const SimKeychainItem& item : items) items_[{item.service, item.account}] = item.data;
}

SimKeychainAccess SimKeychain::access() const {
  std::lock_guard lock(mutex_);
  return access_;
}

void SimKeychain::setAccess(SimKeychainAccess access) {
  std::lock_guard lock(mutex_);
  access_ = access;
}

namespace {

std::string outcome(KeychainStatus status) {
  return status == KeychainStatus::success ? "ok" : std::string(keychainStatusMessage(status));
}

class SimKeychainService : public Keychain {
 public:
  explicit SimKeychainService(std::shared_ptr<SimDesktop> d) : desktop_(std::move(d)) {}

  KeychainLookup copyPassword(std::string_view service, std::string_view account) const override {
    KeychainLookup found = desktop_->keychain().copy(service, account);
    record("copy", service, account, found.status);
    return found;
  }
  KeychainStatus addPassword(std::string_view service, std::string_view account,
                             std::string_view data) override {
    return record("add", service, account, desktop_->keychain().add(service, account, data));
  }
  KeychainStatus deletePassword(std::string_view service, std::string_view account) override {
    return record("delete", service, account, desktop_->keychain().remove(service, account));
  }

 private:
  KeychainStatus record(std::string_view operation, std::string_view service,
                        std::string_view account, KeychainStatus status) const {
    std::string text(operation);
    text.append(" ").append(service).append(" ").append(account).append(": ");
    text += outcome(status);
    desktop_->record("keychain", std::move(text));
    return status;
  }

  std::shared_ptr<SimDesktop> desktop_;
};

class SimHttp : public Http {
 public:
  explicit SimHttp(std::shared_ptr<SimDesktop> d) : desktop_(std::move(d)) {}

  std::shared_ptr<HttpTask> start(HttpRequest request) override {
    desktop_->record("http", request.method + " " + traceAddress(request.url));
    return http_.start(std::move(request));
  }

 private:
  static std::string traceAddress(const std::string& url) {
    auto parts = parseUrl(url);
    if (!parts) return "(not a URL)";
    std::string text = url;
    if (auto query = text.find_first_of("?#"); query != std::string::npos) text.resize(query);
    if (parts->hasCredentials) {
      // scheme://user:password@host/... -> scheme://host/...
      const auto start = text.find("://");
      const auto at = text.find('@', start == std::string::npos ? 0 : start + 3);
      if (start != std::string::npos && at != std::string::npos) text.erase(start + 3, at - start - 2);
    }
    return text;
  }

  std::shared_ptr<SimDesktop> desktop_;
  posix::CurlHttp http_;
};

using nlohmann::json;

Failure keychainError(std::string_view what) {
  return fail(std::string("Simulated desktop state: “keychain” ").append(what).append("."));
}

}  // namespace

std::unique_ptr<Keychain> makeSimKeychainService(std::shared_ptr<SimDesktop> desktop) {
  return std::make_unique<SimKeychainService>(std::move(desktop));
}

std::unique_ptr<Http> makeSimHttp(std::shared_ptr<SimDesktop> desktop) {
  return std::make_unique<SimHttp>(std::move(desktop));
}

Checked<void> loadKeychainState(SimKeychain& keychain, const json& state) {
  auto it = state.find("keychain");
  if (it == state.end()) return {};
  if (!it->is_object()) return keychainError("must be an object with “access” and “items”");
  if (auto access = it->find("access"); access != it->end()) {
    if (*access == "unlocked") keychain.setAccess(SimKeychainAccess::unlocked);
    else if (*access == "locked") keychain.setAccess(SimKeychainAccess::locked);
    else if (*access == "denied") keychain.setAccess(SimKeychainAccess::denied);
    else return keychainError("access must be “unlocked”, “locked” or “denied”");
  }
  if (auto items = it->find("items"); items != it->end()) {
    if (!items->is_array()) return keychainError("items must be a list");
    std::vector<SimKeychainItem> list;
    std::set<std::pair<std::string, std::string>> keys;
    for (const json& item : *items) {
      auto text = [&](const char* key) -> const json* {
        auto field = item.is_object() ? item.find(key) : item.end();
        return item.is_object() && field != item.end() && field->is_string() ? &*field : nullptr;
      };
      const json* service = text("service");
      const json* account = text("account");
      const json* password = text("password");
      if (!service || !account || !password)
        return keychainError("items must each have a “service”, an “account” and a “password” text");
      // The keychain holds one password per service and account.
      if (!keys.emplace(service->get<std::string>(), account->get<std::string>()).second)
        return keychainError("items list the service “" + service->get<std::string>() + "” with the account “" +
                             account->get<std::string>() + "” twice");
      list.push_back({service->get<std::string>(), account->get<std::string>(), password->get<std::string>()});
    }
    keychain.setItems(list);
  }
  return {};
}

void saveKeychainState(const SimKeychain& keychain, json& state) {
  const auto items = keychain.items();
  const auto access = keychain.access();
  if (items.empty() && access == SimKeychainAccess::unlocked) return;
  json list = json::array();
  // A password that is not UTF-8 (set by a test) cannot be a JSON text; it
  // is written with its invalid bytes replaced rather than failing the whole
  // state.
  auto text = [](const std::string& bytes) { return toUtf8(toUtf16(bytes)); };
  for (const SimKeychainItem& item : items)
    list.push_back({{"service", text(item.service)},
                    {"account", text(item.account)},
                    {"password", text(item.data)}});
  const char* name = access == SimKeychainAccess::locked   ? "locked"
                     : access == SimKeychainAccess::denied ? "denied"
                                                           : "unlocked";
  state["keychain"] = {{"access", name}, {"items", std::move(list)}};
}

}  // namespace orla::sim
