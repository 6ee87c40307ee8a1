// The process-wide hook tables: per thread, the call-window and get-message
// hooks that feed an IHookRecipient, and the message-filter hook (MSGF_USER)
// that feeds an IMsgHookRecipient, plus the context-help click flag.
#pragma once

#include "idl/QMGUILibrary.h"

namespace dwnd {

// Installs both thread hooks for the calling thread and keeps recipient
// (one reference). A hook that cannot be installed leaves no record.
void AddThreadHooks(IHookRecipient* recipient) noexcept;
void RemoveThreadHooks() noexcept;
// Installs the message-filter hook for the calling thread.
void AddFilterHook(IMsgHookRecipient* recipient) noexcept;
void RemoveFilterHook() noexcept;
// Armed by context help: the next WM_LBUTTONDOWN through the filter hook is
// kept from the recipient.
void ArmContextHelpClick() noexcept;

}  // namespace dwnd
