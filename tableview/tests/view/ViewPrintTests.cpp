// The view's print commands over a plan: the page set-up lays the table out
// again to the new paper, printing writes the pages, and the print
// call-backs name the data form.
#include "ViewFixture.h"

#include <kvcom/text.h>
#include <kvwin/user.h>

#include <filesystem>

#include <unistd.h>

namespace tavrin::view::test {
namespace {

TEST_F(ViewFixture, PageSetupLaysTheTableOutToTheNewPaperAndPrintWritesItsPages)
{
    korvelt::InsertJob(*plan, plan->Jobs(), "1", "Коробка", "5дн");
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    ASSERT_TRUE(view->Source().PrintEngine());
    auto lastColumn = [&] { return view->Model().MasterViews().front()->lineViews.back()->grid.GetColumns().back(); };
    EXPECT_EQ(lastColumn(), 17000);
    kv::win::QueuePageSetupAnswer(kv::win::PageSetupAnswer{std::nullopt, true, RECT{1000, 1000, 1000, 1000}});
    EXPECT_EQ(view->PageSetup(), S_OK);
    EXPECT_EQ(lastColumn(), 29700 - 2000);

    const auto pdf = std::filesystem::temp_directory_path() / ("tavrin_print_" + std::to_string(getpid()) + ".pdf");
    kv::win::SetMessageBoxEcho(false);
    kv::win::QueuePrintAnswer(kv::win::PrintAnswer{kv::FromUtf8(pdf.string()), 0, 0});
    EXPECT_EQ(view->Print(), S_OK);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    std::filesystem::remove(pdf);
    // A cancelled dialog prints nothing.
    kv::win::QueuePrintAnswer(std::nullopt);
    EXPECT_EQ(view->Print(), S_FALSE);
    EXPECT_FALSE(std::filesystem::exists(pdf));

    kv::Bstr name;
    ASSERT_EQ(view->GetFormName(&name), S_OK);
    kv::Bstr formName;
    plan->Form()->GetName(&formName);
    EXPECT_EQ(name.View(), formName.View());
}

}  // namespace
}  // namespace tavrin::view::test
