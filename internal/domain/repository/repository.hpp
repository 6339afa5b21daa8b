#pragma once
// All nine repository contracts, and the ledger's read of a community's
// houses with their payments.

#include "internal/domain/repository/charge_repository.hpp"
#include "internal/domain/repository/communication_template_repository.hpp"
#include "internal/domain/repository/community_ledger_reader.hpp"
#include "internal/domain/repository/invitation_repository.hpp"
#include "internal/domain/repository/notification_repository.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/repository/staff_repository.hpp"
#include "internal/domain/repository/submission_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/domain/repository/transaction_repository.hpp"
