#pragma once
// ResidenceController: the residences of the active community. Administrators
// create, update, deactivate and delete them; administrators and treasurers
// list them. Every method runs in the controller frame with 30 seconds.

#include <memory>
#include <string>

#include "internal/adapters/controller/frame.hpp"

namespace tolvia::application::residence {
class CreateResidenceUseCase;
class DeactivateResidenceUseCase;
class DeleteResidenceUseCase;
class ListResidencesUseCase;
class UpdateResidenceUseCase;
}  // namespace tolvia::application::residence

namespace tolvia::adapters::controller {

struct ResidenceUseCases {
  std::shared_ptr<application::residence::CreateResidenceUseCase> create_residence;
  std::shared_ptr<application::residence::ListResidencesUseCase> list_residences;
  std::shared_ptr<application::residence::UpdateResidenceUseCase> update_residence;
  std::shared_ptr<application::residence::DeactivateResidenceUseCase> deactivate_residence;
  std::shared_ptr<application::residence::DeleteResidenceUseCase> delete_residence;
};

// "residence use case not configured"
const base::Error& ErrResidenceUseCaseNotConfigured();

class ResidenceController final : public ShellContextHolder {
 public:
  // `admin_auth` admits "admin"; `admin_treasurer_auth` admits "admin" and "treasurer".
  ResidenceController(ResidenceUseCases use_cases, base::HandlerWrapperPtr admin_auth,
                      base::HandlerWrapperPtr admin_treasurer_auth, base::log::LoggerPtr logger = nullptr);

  // CreateResidenceRequest -> CreateResidenceResponse (administrators).
  base::Result<base::Json> CreateResidence(const base::Request& request);
  // UpdateResidenceRequest -> UpdateResidenceResponse (administrators).
  base::Result<base::Json> UpdateResidence(const base::Request& request);
  // {"houseId"} -> {"success": true} (administrators).
  base::Result<base::Json> DeactivateResidence(const base::Request& request);
  // {"houseId"} -> {"success": true} (administrators).
  base::Result<base::Json> DeleteResidence(const base::Request& request);
  // {token} -> ListResidencesResponse, natural order (administrators and treasurers).
  base::Result<base::Json> ListResidences(const base::Request& request);

 private:
  ResidenceUseCases uc_;
  base::HandlerWrapperPtr admin_auth_;
  base::HandlerWrapperPtr admin_treasurer_auth_;
  LoggingMiddleware log_;
};

std::shared_ptr<ResidenceController> NewResidenceController(ResidenceUseCases use_cases,
                                                            base::HandlerWrapperPtr admin_auth,
                                                            base::HandlerWrapperPtr admin_treasurer_auth,
                                                            base::log::LoggerPtr logger = nullptr);

// The bound object "ResidenceController" with its five methods.
shell::BoundObject BindResidenceController(std::shared_ptr<ResidenceController> controller);

}  // namespace tolvia::adapters::controller
