// The pages of the wizard window, kind by kind, in the order they are made. The window's frame
// names none of them: this list is handed to it where the window is made (wizard_hosts.cpp).
#include "app/wizards/wizard_form.h"

namespace qen {

const std::vector<WizardForm::PageSet>& WizardForm::Pages() {
  using W = WizardForm;
  static const std::vector<PageSet> pages = [] {
    std::vector<PageSet> p;
    p.reserve(16);  // the sets are filled in through references to them
    auto add = [&p](std::vector<int16_t> kinds, void (W::*build)(), void (W::*prepare)(), bool (W::*finish)()) -> PageSet& {
      PageSet& set = p.emplace_back();
      set.kinds = std::move(kinds);
      set.build = build;
      set.prepare = prepare;
      set.finish = finish;
      return set;
    };
    add({0}, &W::BuildWelcomePage, &W::PrepareWelcome, &W::FinishWelcome).page = &W::WelcomeFrame;
    add({6}, &W::BuildConnectPage, &W::PrepareConnect, &W::FinishConnect).page = &W::NetCFrame;
    add({9}, &W::BuildSharePage, &W::PrepareShare, &W::FinishShare).page = &W::NetSFrame;
    add({10}, &W::BuildRulePage, &W::PrepareRule, &W::FinishRule).show = &W::ShowRulePage;
    PageSet& import = add({14}, &W::BuildImportPage, &W::PrepareImport, &W::FinishImport);
    import.page = &W::ImportFrame;
    import.cancel = &W::WizardAfterImport;
    add({7}, &W::BuildExportPage, &W::PrepareExport, &W::FinishExport).page = &W::toFrame;
    add({15}, &W::BuildGroupPage, &W::PrepareGroup, nullptr).page = &W::GroupFrame;
    // Start empty or from a form's fields, and the form and its fields: kinds 8 and 3 show them.
    add({}, &W::BuildSharedPages, &W::ResetSharedPages, nullptr).prepared = &W::SharedPagesPrepared;
    PageSet& textOut = add({8}, &W::BuildTemplatePage, &W::PrepareTemplate, &W::FinishTemplate);
    textOut.show = &W::ShowTemplatePage;
    textOut.moved = &W::TemplateStepMoved;
    PageSet& newForm = add({4}, &W::BuildNewFormPage, &W::PrepareNewForm, &W::FinishNewForm);
    newForm.show = &W::ShowNewFormPage;
    newForm.moved = &W::NewFormStepMoved;
    PageSet& report = add({3}, &W::BuildReportPages, &W::PrepareReport, &W::FinishReport);
    report.show = &W::ShowReportPage;
    report.moved = &W::ReportStepMoved;
    add({11, 12}, &W::BuildChartPages, &W::PrepareChart, &W::FinishChart).show = &W::ShowChartPage;
    add({13}, &W::BuildParserPage, &W::PrepareParser, &W::FinishParser).page = &W::psFrame;
    return p;
  }();
  return pages;
}

}  // namespace qen
