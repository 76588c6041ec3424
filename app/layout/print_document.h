// A whole print run through one road: prepare the job of a template (sort, group totals,
// pages measured on the printer), then draw its pages on the printer or PDF output, or
// one page into a picture for the preview. The print dialog, the result windows and the
// headless `qendb print` all use it.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <string>

namespace qen {

// Sorts the collected records of the template's form, computes the values and paginates
// on the printer. False when the template index is not valid.
bool PreparePrintJob(int templateIndex, bool summary = false);
// Prints every page (allPages) or the page given; false when the printer refused output
// (the message has been shown) or another print job is running.
bool PrintPreparedPages(bool allPages, int32_t pageIndex);
// Draws a page of the prepared job at screen resolution on white: the preview picture.
QImage RenderPreviewPage(int32_t pageIndex);

// Headless printing: records of the folder (and only those the user may see) through the
// template named so, into a PDF file. error gets the reason of a failure.
bool PrintTemplateToPdf(const std::string& templateName, int32_t folderId, const QString& pdfPath, std::string& error);

}  // namespace qen
