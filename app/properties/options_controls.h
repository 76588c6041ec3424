// The controls of the object properties dialog, by their names (array members as
// Name(i)); private to the dialog and its tests.
#pragma once

#include <QWidget>

class QSpinBox;
class QTableWidget;

namespace qen {

class RulesEditor;

namespace ui {
class CheckBox;
class ComboBox;
class CommandButton;
class Frame;
class Label;
class ListBox;
class OptionButton;
class PictureBox;
class TabStrip;
class TextBox;
}  // namespace ui

struct OptionsControls {
  ui::TabStrip* MainTab = nullptr;
  ui::CommandButton* OkButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;
  ui::CommandButton* ApplyButt = nullptr;
  ui::CommandButton* HelpButt = nullptr;

  // Program fonts (FontButt 0-4 the program fonts, 5 the form font "FontButtX") and the
  // designer page (FontButt 6 its default element font).
  QWidget* FontsFrame = nullptr;
  QWidget* feFrame = nullptr;
  ui::CommandButton* FontButt[7] = {};
  ui::Label* FontLab[6] = {};
  ui::Label* feLab[3] = {};
  ui::TextBox* GridXT = nullptr;
  ui::TextBox* GridYT = nullptr;
  ui::CheckBox* ShowGrid = nullptr;

  // Text-output template: output options, sending route, recipients.
  QWidget* toPropFrame = nullptr;
  QWidget* toMailFrame = nullptr;
  QWidget* toMailAdvFrame = nullptr;
  ui::Label* toLab[3] = {};
  ui::TextBox* toNamText = nullptr;
  ui::Label* FileExtLab = nullptr;
  ui::ComboBox* ExtText = nullptr;
  ui::CheckBox* ReturnCheck = nullptr;
  ui::TextBox* BRText = nullptr;
  ui::CheckBox* HTMLRepCheck = nullptr;
  ui::CheckBox* NoOpenCheck = nullptr;
  ui::CheckBox* WordCreateCheck = nullptr;
  QWidget* toMailPic = nullptr;
  ui::CommandButton* toMailAttButt = nullptr;
  ui::OptionButton* toMailTypeOpt[3] = {};
  QWidget* toMailSepPic1 = nullptr;
  ui::Label* toMailLab[4] = {};
  ui::TextBox* toSMTP_Text[4] = {};
  ui::CheckBox* toSMTPACheck = nullptr;
  ui::CheckBox* toSMTPShowCheck = nullptr;
  ui::CommandButton* toSMTPTest = nullptr;
  QWidget* PleaseWaitFrame = nullptr;
  ui::Label* PleaseWaitLab = nullptr;
  ui::CheckBox* toMailCheck[3] = {};
  ui::OptionButton* BCCOption[3] = {};
  ui::TextBox* toMailBCCText = nullptr;
  // The mail store's folders (per user, not per template) and whether they can be reached.
  ui::Label* toStoreLab[4] = {};
  ui::TextBox* toStoreText[2] = {};
  bool mailStoreReady = false;

  // Rule set (no tab: the frame shows in place of the pages).
  QWidget* RuleSetFrame = nullptr;
  ui::Label* RuleSetLab[2] = {};
  ui::ComboBox* RuleSetFormCombo = nullptr;
  RulesEditor* Rules = nullptr;

  // Folder: general page and content page.
  QWidget* RootFrame1 = nullptr;
  QWidget* RootFrame3 = nullptr;
  ui::Label* RootLab[4] = {};
  ui::TextBox* RootNamText = nullptr;
  ui::PictureBox* RootCol = nullptr;
  ui::CommandButton* RootIco = nullptr;
  ui::TextBox* RootInfText = nullptr;
  ui::ComboBox* RootToolbarCombo = nullptr;
  ui::CommandButton* RootToolbarButt = nullptr;
  ui::OptionButton* RootContOpt[3] = {};
  ui::TextBox* RootHTMLText = nullptr;
  ui::CommandButton* RootHTMLButt[4] = {};
  ui::CheckBox* RootScriptCheck = nullptr;

  // Folder-tree view.
  QWidget* VAFrame = nullptr;
  ui::TextBox* VAText = nullptr;
  ui::CheckBox* VACheck = nullptr;
  ui::CommandButton* VAButt = nullptr;

  // Access rights.
  QWidget* AccessFrame = nullptr;
  ui::CheckBox* NoParentAccessCheck = nullptr;
  QTableWidget* aGrid = nullptr;
  ui::CommandButton* aButt[1] = {};
  ui::Label* aInfoLab[4] = {};

  // Display format.
  QWidget* FormatFrame = nullptr;
  ui::ListBox* FormatExList = nullptr;
  ui::TextBox* FormatText = nullptr;
  ui::TextBox* FTestText = nullptr;
  ui::TextBox* FormatSampleText = nullptr;
  ui::Label* FormatLab[3] = {};

  // Record-input options.
  QWidget* RecInputFrame = nullptr;
  ui::CheckBox* InputRecCheck[3] = {};
  ui::TextBox* InputRecText = nullptr;
  ui::Label* InputRecLab[4] = {};
  ui::CommandButton* InputRecButt[2] = {};
  ui::ComboBox* InputRecCombo = nullptr;

  // File set.
  QWidget* FilesFrame = nullptr;
  ui::ListBox* FilesList = nullptr;
  ui::CommandButton* FilesAddButt[2] = {};
  ui::CommandButton* FilesDelButt = nullptr;
  ui::CommandButton* FilesMaskButt = nullptr;

  // Layout editor settings: measuring unit, grid step in twentieths of the unit, grid
  // switch, default font.
  QWidget* arFrame = nullptr;
  ui::Label* ArLab[3] = {};
  ui::ComboBox* arCombo = nullptr;
  QSpinBox* GridSlider = nullptr;
  ui::Label* GridLab = nullptr;
  ui::CheckBox* aeGridCheck = nullptr;
  ui::CommandButton* ArFontButt = nullptr;

  // Report style: general, page layout, printer and margins.
  QWidget* RSFrame1 = nullptr;
  QWidget* RSFrame2 = nullptr;
  QWidget* RSFrame3 = nullptr;
  ui::Label* RSLab[2] = {};
  ui::TextBox* RSText = nullptr;
  ui::CheckBox* RSDefCheck = nullptr;
  ui::CheckBox* RSSysCheck = nullptr;
  ui::CheckBox* RSGroupCheck = nullptr;
  ui::ComboBox* prnGroupCombo = nullptr;
  ui::CheckBox* RSSortCheck = nullptr;
  ui::CommandButton* RSSortButt = nullptr;
  ui::CheckBox* TitleCheck = nullptr;
  ui::CheckBox* OneRecPageCheck = nullptr;
  ui::Label* RSColLab = nullptr;
  ui::ComboBox* RSColCombo = nullptr;
  ui::OptionButton* ColOpt[2] = {};
  ui::CommandButton* RSColHelp = nullptr;
  ui::Label* RSWidthLab = nullptr;
  ui::TextBox* RSWidthText = nullptr;
  ui::Label* marLab[4] = {};
  ui::TextBox* marText[4] = {};
  ui::CommandButton* PrinterButt = nullptr;
  ui::CommandButton* prnInfoButt = nullptr;
  ui::Label* prnInfoText = nullptr;

  // Image field: conversion and resize choices (each group's choice in its tag), the
  // largest side.
  QWidget* ImageFieldFrame = nullptr;
  ui::Frame* ImPic[2] = {};
  ui::OptionButton* JPEGOption[3] = {};
  ui::OptionButton* SizeOption[3] = {};
  ui::TextBox* ImSizeText = nullptr;
  ui::Label* ImLabel = nullptr;

  // User function: name, return value, three parameters.
  QWidget* UFFrame = nullptr;
  ui::Label* ufLab[4] = {};
  ui::TextBox* ufNameText = nullptr;
  ui::CheckBox* ufRetCheck = nullptr;
  ui::TextBox* ufRetText = nullptr;
  ui::TextBox* ufParText[3] = {};
  ui::TextBox* ufParDescText[3] = {};
};

}  // namespace qen
