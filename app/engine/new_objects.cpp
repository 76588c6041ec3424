// First values of new forms, form elements, sheets and the sample user button.
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"

namespace qen {

// Resets one form slot to a blank form with a single text element and one sheet. formIndex counts
// from 0 while the form lives in slot formIndex + 1; an index outside 0 to kMaxForms - 1 changes
// nothing and uses up no form id.
void Engine::neInitForm(int formIndex) {
  if (formIndex < 0 || formIndex >= kMaxForms) return;
  UserForm& f = FormTable[formIndex + 1];
  f = UserForm{};
  f.name = EngineText(14, 0);
  f.elementCount = 0;
  // Five slots are laid out but elementCount ends at 1, so the vector's size does not tell how
  // many elements the form has.
  f.elements.assign(5, FormElement{});
  // Must be set before neInitFormElement runs, which takes the element's id from this counter: the
  // text element gets id 1 and the counter moves to 2.
  f.nextElementId = 1;
  f.layoutMode = 1;
  f.elementCount = 1;
  // The id comes from a running counter in the database head and is independent of the slot, so
  // the two must not be mixed up.
  f.id = HeadData.nextFormId++;
  neInitFormElement(formIndex, 0, kElText);
  // Named only now, because neInitFormElement overwrites the whole element.
  f.elements[0].name = EngineText(14, 1);
  f.height = 4500;
  f.width = 6000;
  f.icon = "<ico>record";
  f.backgroundMode = 1;
  f.backgroundFlag = false;
  f.backColor = Rgb(255, 255, 255);
  f.backgroundPicture.clear();
  // Both captions use the index counted from 0, so the form in slot 1 is called "Form 0".
  f.formCaption = "Form " + std::to_string(formIndex);
  f.tableCaption = "Table " + std::to_string(formIndex);
  f.valueA = 0;
  f.valueB = 0;
  f.flagB = true;
  f.flagD = false;
  f.flagC = true;
  f.flagA = true;
  f.valueC = 200;
  f.valueD = 200;
  f.colorA = Rgb(240, 240, 240);
  f.colorB = Rgb(220, 220, 220);
  f.secondFont = Settings().DefaultElementFont;
  f.valueE = 270;
  f.reportTitle = "Report";
  f.reportFont = FontSpec{};
  f.reportFont.name = "Arial Black";
  f.reportFont.bold = false;
  f.reportFont.italic = true;
  f.reportFont.size = 24;
  f.headerText = "Forms";
  // Copied after reportFont is complete, so that the header starts with the same italic 24-point
  // font.
  f.headerFont = f.reportFont;
  f.valueH = 1000;
  f.valueF = 0;
  f.valueG = 0;
  f.flagE = false;
  f.flagF = false;
  f.pictureMode = 1;
  f.valueI = 1;
  f.oldColumnCount = 0;
  // Refers to the text element made above by its id, not by its index 0.
  f.mainFieldId = 1;
  f.specialColumn1 = true;
  f.specialColumn2 = true;
  f.hiddenFromLists = 0;
  f.sheetCount = 0;
  f.nextSheetId = 1;
  f.formulaCount = 0;
  f.props.clear();
  ParSet(f.props, "just_created", "1");
  // One sheet is in use and one slot is spare. The sheet takes id 1 and the counter goes to 2, so
  // the next one added by neAddFormSheet becomes "Sheet 2".
  f.sheets.assign(2, FormSheet{});
  f.sheets[0] = FormSheet{f.nextSheetId, "Sheet A", ""};
  f.sheetCount = 1;
  f.nextSheetId = 2;
  f.formulaIds.assign(1, 0);
  f.formulaTexts.assign(1, std::string());
  f.textTemplateCount = 0;
  f.nextTextTemplateId = 1;
  f.textTemplates.assign(1, FormTextTemplate{});
}

// Fills one element with the defaults of its kind, growing the vector when the index lies past its
// end. elementCount is left alone, so the caller has to raise it. Growing may move the elements,
// which makes references taken earlier invalid.
void Engine::neInitFormElement(int formIndex, int elementIndex, int16_t kind) {
  if (formIndex < 0 || formIndex >= kMaxForms || elementIndex < 0) return;
  UserForm& f = FormTable[formIndex + 1];
  if (f.elements.size() <= static_cast<size_t>(elementIndex)) f.elements.resize(static_cast<size_t>(elementIndex) + 1);
  FormElement& e = f.elements[elementIndex];
  e = FormElement{};
  e.kind = kind;
  e.left = 100;
  e.top = 500;
  e.font = Settings().DefaultElementFont;
  e.alignment = 0;
  // Each call takes a fresh id, even when it sets up an element that was there before, so whatever
  // referred to the old id no longer finds it.
  e.id = f.nextElementId++;
  e.tableColumn = false;
  // The cast is needed because these values exceed the largest int32_t; they are stored as
  // negative numbers.
  e.backColor = static_cast<int32_t>(0x80000005u);
  e.foreColor = static_cast<int32_t>(0x80000008u);
  e.valueB = 4;
  e.valueC = 4;
  e.flagC = false;
  e.props.clear();
  e.sheetId = 0;
  e.transparent = false;
  e.borderStyle = 2;
  // The first elements of a new form become columns of its table view.
  const bool firstThree = elementIndex < 3;
  // The cases only override the common defaults above. A kind without a case keeps those and the
  // size that FormElement itself starts with.
  switch (kind) {
    case kElPicture:
      e.width = 1000, e.height = 1000;
      e.backColor = Rgb(255, 255, 255);
      ParSet(e.props, "imsize", "1");
      break;
    case kElLabel:
      e.width = 2000, e.height = 250;
      e.borderStyle = 0;
      e.left = 100;
      e.transparent = true;
      break;
    case kElText:
      e.width = 3000, e.height = 250;
      ParSet(e.props, "ttype", "0");
      e.left = 800;
      e.tableColumn = firstThree;
      e.flagC = true;
      break;
    case kElButton:
      e.width = 1500, e.height = 250;
      ParSet(e.props, "doing", "1");
      e.foreColor = Rgb(0, 0, 200);
      // Read from the form at this moment: the form's colour has to be set beforehand, and a later
      // change of it does not reach the element.
      e.backColor = f.backColor;
      e.font.bold = true;
      e.transparent = true;
      e.tableColumn = firstThree;
      e.flagC = true;
      e.borderStyle = 0;
      break;
    case kElCombo:
      e.width = 1000, e.height = 300;
      // The choices are one string, parted by CR LF.
      ParSet(e.props, "liststr", "Value A\r\nValue B");
      ParSet(e.props, "canedit", "1");
      e.tableColumn = firstThree;
      break;
    case kElCheck:
      e.width = 1000, e.height = 300;
      e.backColor = f.backColor;
      ParSet(e.props, "boxalign", "0");
      ParSet(e.props, "fstyle", "1");
      e.tableColumn = firstThree;
      break;
    case kElMultiLine:
      e.width = 3000, e.height = 500;
      e.left = 800;
      ParSet(e.props, "tlimit", "32767");
      e.tableColumn = firstThree;
      e.flagC = true;
      break;
    case kElList:
      e.width = 2000, e.height = 500;
      ParSet(e.props, "liststr", "Value A\r\nValue B");
      ParSet(e.props, "selcol", "255");
      ParSet(e.props, "fstyle", "0");
      e.tableColumn = firstThree;
      break;
    case kElActionButton:
      e.width = 1500, e.height = 400;
      break;
    case kElRelatedGrid:
      e.width = 1500, e.height = 1000;
      e.flagC = false;
      break;
    case kElActionText:
      e.width = 2000, e.height = 250;
      break;
    case kElShape:
      e.width = 1000, e.height = 500;
      // Built from the id instead of the index, so two shapes made on one form get different
      // names; the id must therefore be assigned first.
      e.name = "shape" + std::to_string(e.id);
      e.borderStyle = 1;
      ParSet(e.props, "gr_shape", "4");
      ParSet(e.props, "gr_borderwidth", "0");
      ParSet(e.props, "gr_borderstyle", "1");
      break;
    case kElImage:
      e.width = 1000, e.height = 1000;
      e.name = "image" + std::to_string(e.id);
      e.borderStyle = 0;
      break;
    default:
      break;
  }
}

// Prepares the sheet at the index but leaves form.sheetCount to the caller. A negative index does
// nothing.
void Engine::neAddFormSheet(UserForm& form, int sheetIndex) {
  if (sheetIndex < 0) return;
  if (form.sheets.size() <= static_cast<size_t>(sheetIndex)) form.sheets.resize(static_cast<size_t>(sheetIndex) + 1);
  FormSheet& s = form.sheets[sheetIndex];
  s.props.clear();
  // The name has to be built before the counter is raised, so that name and id carry the same
  // number: with nextSheetId 2 the sheet is "Sheet 2" with id 2.
  s.name = "Sheet " + std::to_string(form.nextSheetId);
  s.id = form.nextSheetId++;
}

void Engine::neInitDefaultUserButton(UserButton& button) {
  button = UserButton{};
  // The host may not have supplied this function; the button then keeps its caption but has the
  // default action of a new UserButton.
  if (Hosts().buildActionString) {
    button.action = Hosts().buildActionString(
        "show", {"This is a simple button. You can create your own buttons with single actions or scripts.",
                 "Message Box"});
  }
  button.caption = "Show Message";
  button.hotKey = 0;
  button.iconIndex = 0;
}

}  // namespace qen
