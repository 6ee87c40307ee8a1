// CJobDayPropWnd: the shift schedule window of one non-standard working day
// (dialog 216, a child of its host dialog): the day's intervals in a list
// grouped by shift, the buttons that add, delete and edit them, the day start
// (a CStaticEx that opens an in-place editor on a click) and a 24-hour bar
// of the day from its start. Every change is told to the parent with
// WM_NOTIFY code kShiftsChanged.
#pragma once

#include "common/ui/SmartEdit.h"
#include "model/ShiftSchedule.h"

#include <kvwin/winobj.h>

#include <string>

namespace orvane {

class CJobDayPropWnd;

// A static control that paints its text centred on one line in the default
// GUI font over a transparent background; a click opens the day start's
// editor in its owner.
class CStaticEx : public kv::win::WindowImpl<CStaticEx> {
public:
    explicit CStaticEx(CJobDayPropWnd& owner) noexcept : m_owner(owner) {}
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    CJobDayPropWnd& m_owner;
};

// The day bar (control 361): its own painting, then the owner's scale.
class CDayBar : public kv::win::WindowImpl<CDayBar> {
public:
    explicit CDayBar(CJobDayPropWnd& owner) noexcept : m_owner(owner) {}
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    CJobDayPropWnd& m_owner;
};

class CJobDayPropWnd : public kv::win::DialogImpl<CJobDayPropWnd> {
public:
    enum : int {
        IDD = 216,
        IDC_LIST = 324,
        IDC_LABEL = 325,
        IDC_ADD = 326,
        IDC_PROPERTIES = 327,
        IDC_DELETE = 328,
        IDC_DAYBAR = 361,
        IDC_FRAME = 362,
        IDC_DAYSTART = 363,
    };
    // WM_NOTIFY codes: the list changed (to the parent); the day start's
    // editor ended with a changed text (from the editor).
    static constexpr UINT kShiftsChanged = 8208;
    static constexpr UINT kDayStartEdited = 8209;

    CJobDayPropWnd() noexcept : m_dayStart(*this), m_dayBar(*this) {}
    ~CJobDayPropWnd();

    static const KvDialogTemplate& DialogTemplate() noexcept;

    // Takes the day's intervals (20-byte records); the list is rebuilt when
    // the window exists.
    void Load(const SCalShift* shifts, int count);
    CShiftSchedule& Schedule() noexcept { return m_schedule; }
    const CShiftSchedule& Schedule() const noexcept { return m_schedule; }

    // The buttons and the list, as a click would run them.
    void Add() noexcept;
    void DeleteSelected() noexcept;
    void EditSelected() noexcept;
    void SelectRow(int row) noexcept;
    // Opens the day start's editor; ends it with a text as the user would.
    void BeginDayStartEdit() noexcept;
    void EndDayStartEdit(const std::u16string& text) noexcept;

    // The 24-hour scale over the bar's client area.
    void PaintDayBar(HWND bar, HDC dc) noexcept;

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    void OnInitDialog() noexcept;
    void OnSize(int width, int height) noexcept;
    void Rebuild() noexcept;
    void UpdateButtons() noexcept;
    void NotifyParent() noexcept;
    int SelectedRow() const noexcept;
    // The interval dialog until the interval fits or the user cancels.
    void EditInterval(CShiftSchedule::SProposal proposal, int replacing) noexcept;

    CShiftSchedule m_schedule;
    std::vector<CShiftSchedule::SRow> m_rows;
    CStaticEx m_dayStart;
    CDayBar m_dayBar;
    common::CSmartEdit m_editor;
};

}  // namespace orvane
