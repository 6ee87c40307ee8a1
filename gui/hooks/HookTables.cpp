/*
 * Installs window hooks for single threads and passes what they see to the recipient recorded for
 * that thread. The Add functions store the hook handles and a reference under the calling thread's
 * ID, and the hook procedures, which run on the hooked thread, find them by the same ID. Removal
 * must therefore happen on the thread that added the hooks. Recipients are called with no table
 * lock held, so they may add or remove hooks from within a call.
 */
#include "hooks/HookTables.h"

#include <kvcom/ptr.h>
#include <kvwin/windows.h>

#include <map>
#include <mutex>
#include <thread>

namespace dwnd {

namespace {

// Both handles are set together: AddThreadHooks stores a record only when both hooks were
// installed.
struct ThreadRecord {
    HHOOK callWindow = nullptr;
    HHOOK getMessage = nullptr;
    kv::ComPtr<IHookRecipient> recipient;
};

struct FilterRecord {
    HHOOK filter = nullptr;
    kv::ComPtr<IMsgHookRecipient> recipient;
};

// Both tables are process-wide, made on first use and never destroyed: a hook
// may still run while the module's statics go away.
struct Tables {
    std::mutex threadGuard;
    std::map<DWORD, ThreadRecord> threads;
    std::mutex filterGuard;
    std::map<DWORD, FilterRecord> filters;
    // One flag for the whole process, not one per thread.
    bool contextHelpClick = false;
};

Tables& TheTables()
{
    static auto* tables = new Tables();
    return *tables;
}

// The calling thread's hook (the field given) and recipient, looked up under
// the table's lock and used after it; false when the thread has no record.
template <class Record, class Recipient>
bool ThisThread(std::mutex& guard, std::map<DWORD, Record>& table, HHOOK Record::*field, HHOOK* hook,
                kv::ComPtr<Recipient>& recipient)
{
    std::lock_guard<std::mutex> lock(guard);
    auto found = table.find(GetCurrentThreadId());
    if (found == table.end())
        return false;
    *hook = found->second.*field;
    // The copy holds its own reference, so the recipient outlives the call even if it removes its
    // own record meanwhile.
    recipient = found->second.recipient;
    return true;
}

LRESULT CallWindowHook(int code, WPARAM wParam, LPARAM lParam)
{
    HHOOK hook = nullptr;
    kv::ComPtr<IHookRecipient> recipient;
    if (!ThisThread(TheTables().threadGuard, TheTables().threads, &ThreadRecord::callWindow, &hook, recipient))
        return 0;
    auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // The result is dropped because a call-window hook can watch a sent message but not stop it.
    if (code == HC_ACTION && recipient && sent)
        recipient->OnThreadMessage(sent->hwnd, sent->message, sent->wParam, sent->lParam);
    return CallNextHookEx(hook, code, wParam, lParam);
}

LRESULT GetMessageHook(int code, WPARAM wParam, LPARAM lParam)
{
    HHOOK hook = nullptr;
    kv::ComPtr<IHookRecipient> recipient;
    if (!ThisThread(TheTables().threadGuard, TheTables().threads, &ThreadRecord::getMessage, &hook, recipient))
        return 0;
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && recipient && msg &&
        recipient->OnThreadMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam)) {
        // A get-message hook cannot take a message away, so a handled one becomes WM_NULL, which
        // the message loop then dispatches without effect. The remaining hooks of the chain are
        // not called for it.
        msg->message = WM_NULL;
        return 0;
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

LRESULT FilterHook(int code, WPARAM wParam, LPARAM lParam)
{
    HHOOK hook = nullptr;
    kv::ComPtr<IMsgHookRecipient> recipient;
    if (!ThisThread(TheTables().filterGuard, TheTables().filters, &FilterRecord::filter, &hook, recipient))
        return 0;
    int answer = 0;
    auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == MSGF_USER && recipient && msg) {
        // The armed click uses up the flag and leaves answer at 0, so the recipient never hears of
        // it. Other messages leave the flag armed.
        if (TheTables().contextHelpClick && msg->message == WM_LBUTTONDOWN)
            TheTables().contextHelpClick = false;
        else
            answer = recipient->OnFilterMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    }
    LRESULT next = CallNextHookEx(hook, code, wParam, lParam);
    // The rest of the chain runs in either case, but a nonzero answer from the recipient wins:
    // answer 1 and next 0 give 1, answer 0 and next 1 also give 1.
    return answer ? answer : next;
}

}  // namespace

void AddThreadHooks(IHookRecipient* recipient) noexcept
{
    std::lock_guard<std::mutex> lock(TheTables().threadGuard);
    DWORD thread = GetCurrentThreadId();
    HHOOK callWindow = SetWindowsHookExW(WH_CALLWNDPROC, &CallWindowHook, nullptr, thread);
    if (!callWindow)
        return;
    HHOOK getMessage = SetWindowsHookExW(WH_GETMESSAGE, &GetMessageHook, nullptr, thread);
    // One hook without the other is not kept: the first is removed again and no record is made.
    if (!getMessage) {
        UnhookWindowsHookEx(callWindow);
        return;
    }
    try {
        ThreadRecord& record = TheTables().threads[thread];
        record.callWindow = callWindow;
        record.getMessage = getMessage;
        record.recipient = recipient;
    } catch (...) {
        // Inserting into the map can run out of memory. Without a record nothing could find these
        // handles later, so both hooks are removed at once.
        UnhookWindowsHookEx(getMessage);
        UnhookWindowsHookEx(callWindow);
    }
}

// Locals are destroyed in reverse order, so the lock is freed before the reference. Releasing the
// last reference may run a destructor that calls back into these functions, which would block on
// the mutex if it were still held.
void RemoveThreadHooks() noexcept
{
    kv::ComPtr<IHookRecipient> released;  // let go outside the lock
    std::lock_guard<std::mutex> lock(TheTables().threadGuard);
    auto found = TheTables().threads.find(GetCurrentThreadId());
    if (found == TheTables().threads.end())
        return;
    UnhookWindowsHookEx(found->second.callWindow);
    UnhookWindowsHookEx(found->second.getMessage);
    // Moved out before the erase, which would otherwise release the recipient under the lock.
    released = std::move(found->second.recipient);
    TheTables().threads.erase(found);
}

void AddFilterHook(IMsgHookRecipient* recipient) noexcept
{
    std::lock_guard<std::mutex> lock(TheTables().filterGuard);
    DWORD thread = GetCurrentThreadId();
    HHOOK filter = SetWindowsHookExW(WH_MSGFILTER, &FilterHook, nullptr, thread);
    if (!filter)
        return;
    try {
        FilterRecord& record = TheTables().filters[thread];
        record.filter = filter;
        record.recipient = recipient;
    } catch (...) {
        UnhookWindowsHookEx(filter);
    }
}

void RemoveFilterHook() noexcept
{
    // Declared before the lock for the same reason as in RemoveThreadHooks.
    kv::ComPtr<IMsgHookRecipient> released;
    std::lock_guard<std::mutex> lock(TheTables().filterGuard);
    auto found = TheTables().filters.find(GetCurrentThreadId());
    if (found == TheTables().filters.end())
        return;
    UnhookWindowsHookEx(found->second.filter);
    released = std::move(found->second.recipient);
    TheTables().filters.erase(found);
}

// Arming twice before a click still holds back only one click.
void ArmContextHelpClick() noexcept { TheTables().contextHelpClick = true; }

}  // namespace dwnd
