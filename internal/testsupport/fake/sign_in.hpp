#pragma once
// The sign-in road's user pool and the process's cloud keys, in memory: the
// password sign-in with its two challenges and the own-account MFA calls answer
// what the test sets and record what they were given; the keys exchange records
// each refresh (with the token the call's context carried) and each drop.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/ports/request_context.hpp"
#include "internal/application/ports/sign_in.hpp"
#include "internal/base/error.hpp"

namespace tolvia::testsupport::fake {

class SignInPool final : public application::ports::LoginService, public application::ports::MFAService {
 public:
  // What every sign-in call answers.
  base::Result<application::ports::AuthenticationResult> answer = application::ports::AuthenticationResult{};
  // What Login answers when set (else `answer`), and the passwords it was given.
  std::optional<base::Result<application::ports::AuthenticationResult>> login_answer;
  std::vector<std::string> login_passwords;
  std::string last_code, last_session, mfa_token;
  base::Error verify_error;  // VerifyMFAToken fails with it

  base::Result<application::ports::AuthenticationResult> Login(const base::Context&, std::string_view,
                                                                std::string_view password) override {
    login_passwords.push_back(std::string(password));
    return login_answer ? *login_answer : answer;
  }
  base::Result<application::ports::AuthenticationResult> RespondToNewPassword(const base::Context&, std::string_view,
                                                                               std::string_view,
                                                                               std::string_view session) override {
    last_session = std::string(session);
    return answer;
  }
  base::Result<application::ports::AuthenticationResult> RespondToMFA(const base::Context&, std::string_view,
                                                                       std::string_view code,
                                                                       std::string_view session) override {
    last_code = std::string(code);
    last_session = std::string(session);
    return answer;
  }
  base::Result<std::string> AssociateMFAToken(const base::Context&, std::string_view token) override {
    mfa_token = std::string(token);
    return std::string("SECRET");
  }
  base::Status VerifyMFAToken(const base::Context&, std::string_view token, std::string_view code) override {
    mfa_token = std::string(token);
    last_code = std::string(code);
    if (verify_error) return base::Fail(verify_error);
    return base::Ok();
  }
  base::Status EnableMFA(const base::Context&, std::string_view) override { return base::Ok(); }
  base::Status DisableMFA(const base::Context&, std::string_view) override { return base::Ok(); }
  base::Result<application::ports::MFAStatus> GetMFAStatus(const base::Context&, std::string_view) override {
    return application::ports::MFAStatus{true, "SOFTWARE_TOKEN_MFA"};
  }
};

class CredentialsRefresher final : public application::ports::CredentialsRefresher {
 public:
  base::Error fail_with;            // every refresh fails with it
  std::vector<std::string> events;  // "refresh:<token>:<context token or ->", "clear"

  base::Status RefreshCredentials(const base::Context& ctx, const std::string& id_token) override {
    const std::string* in_ctx = application::ports::TokenFrom(ctx);
    events.push_back("refresh:" + id_token + ":" + (in_ctx ? *in_ctx : "-"));
    if (fail_with) return base::Fail(fail_with);
    return base::Ok();
  }
  void ClearCredentials() override { events.push_back("clear"); }
  // Whether the last thing asked was to drop the keys.
  bool Cleared() const { return !events.empty() && events.back() == "clear"; }
};

}  // namespace tolvia::testsupport::fake
