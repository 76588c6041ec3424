// The design surface under the mouse: which element a point falls on, and what a press, a
// drag and a release do to the selection, the elements' places and sizes.
#include "app/designer/designer_form.h"

#include <QCursor>
#include <QMenu>

#include <algorithm>
#include <vector>

#include "app/designer/design_geometry.h"
#include "app/designer/design_layers.h"
#include "app/designer/design_model.h"
#include "app/engine/engine.h"
#include "app/runforms/form_host.h"
#include "platform/ui/units.h"

namespace qen::designer {

int DesignerForm::HitElement(TwipsPoint at) const {
  const UserForm* form = FormAt(formIndex_);
  if (!form) return -1;
  const int32_t part = ShownPartId();
  // Elements in front first: the later in the list, the further in front; shapes and
  // static images lie behind all others.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = static_cast<int>(form->elements.size()) - 1; i >= 0; --i) {
      const FormElement& el = form->elements[static_cast<size_t>(i)];
      const bool behind = el.kind == kElShape || el.kind == kElImage;
      if (behind != (pass == 1)) continue;
      if (el.sheetId != 0 && form->sheetCount > 0 && el.sheetId != part) continue;
      if (at.x >= el.left && at.x < int64_t{el.left} + el.width && at.y >= el.top && at.y < int64_t{el.top} + el.height) return i;
    }
  }
  return -1;
}

void DesignerForm::SurfacePress(TwipsPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  drag_ = Drag::None;
  press_ = at;
  // A handle belongs to the current element whatever button presses it: it resizes, and
  // the press never falls through to what lies below (which would change the selection).
  if (!multi_ && armed_.isEmpty()) {
    const int handle = HandleAt(CurrentRect(), at);
    if (handle >= 0) {
      drag_ = Drag::Resizing;
      handle_ = handle;
      atPress_ = CurrentRect();
      return;
    }
  }
  if (multi_ && !(mods & Qt::ShiftModifier) && armed_.isEmpty() && at.x >= multiFrame_.left &&
      at.x < multiFrame_.right() && at.y >= multiFrame_.top && at.y < multiFrame_.bottom()) {
    // The selection stays whatever the button: the right one brings the element menu for
    // all of them at its release.
    if (button != Qt::LeftButton) return;
    drag_ = Drag::Pending;
    dragMulti_ = true;
    pressOffset_ = {at.x - multiFrame_.left, at.y - multiFrame_.top};
    atPress_ = multiFrame_;
    return;
  }
  // Beside the form, on the area around it, a press makes the form current and creates
  // nothing: an armed kind stays armed for a click on the form itself.
  const UserForm* form = FormAt(formIndex_);
  if (!form || at.x < 0 || at.y < 0 || at.x >= form->width || at.y >= form->height) {
    SelectDesignEl(-1);
    if (button == Qt::LeftButton) drag_ = Drag::BandPending;
    return;
  }
  // The strip of an armed kind is a place to create on, whatever lies under it.
  if (button == Qt::LeftButton && !armed_.isEmpty() &&
      PlaceHereRect().contains(ui::twipsToPixelsX(at.x), ui::twipsToPixelsY(at.y)) && TryCreateEl(at))
    return;
  const int hit = HitElement(at);
  if (hit >= 0) {
    const int kind = form->elements[static_cast<size_t>(hit)].kind;
    // With a kind armed, a label or a static image is a place to create on.
    if ((kind == kElLabel || kind == kElImage) && !armed_.isEmpty() && TryCreateEl(at)) return;
    MakeNoElPrepared();
    if (mods & Qt::ShiftModifier) {
      std::vector<int> sel = SelectedIndexes();
      const auto found = std::find(sel.begin(), sel.end(), hit);
      if (found != sel.end()) sel.erase(found);
      else sel.push_back(hit);
      SelectDesignEls(sel);
      return;
    }
    SelectDesignEl(hit);
    drag_ = Drag::Pending;
    dragMulti_ = false;
    atPress_ = ElementRect(hit);
    pressOffset_ = {at.x - atPress_.left, at.y - atPress_.top};
    return;
  }
  SelectDesignEl(-1);
  if (button == Qt::LeftButton && TryCreateEl(at)) return;
  if (button == Qt::LeftButton) drag_ = Drag::BandPending;
}

void DesignerForm::SurfaceMove(TwipsPoint at, Qt::MouseButtons buttons) {
  const bool resizing = drag_ == Drag::Resizing && buttons != Qt::NoButton;
  if (!(buttons & Qt::LeftButton) && !resizing) {
    drag_ = Drag::None;
    return;
  }
  // Only the left button alone starts a move or a band; with another button held too the
  // press stays a selection.
  if (buttons != Qt::LeftButton && (drag_ == Drag::Pending || drag_ == Drag::BandPending)) return;
  switch (drag_) {
    case Drag::Resizing: {
      const int kind = current_ >= 0 ? FormAt(formIndex_)->elements[static_cast<size_t>(current_)].kind : -1;
      const TwipsRect r = ResizeByHandle(handle_, atPress_, CurrentRect(), at.x - press_.x, at.y - press_.y, kind, grid_);
      if (current_ >= 0) ApplyElementRect(current_, r);
      else ApplySurfaceSize(r.width, r.height);
      UpdateOverlay();
      overlay_.guides = true;
      overlay_.guideRect = r;
      // Side handles change one axis, corners both; a combo box has no height of its own.
      overlay_.guideColumns = handle_ != 2 && handle_ != 4;
      overlay_.guideRows = handle_ != 1 && handle_ != 3 && kind != kElCombo;
      overlay_.guideOutline = false;
      layer_->update();
      return;
    }
    case Drag::Pending:
      if (!DragStarted(press_, at)) return;
      drag_ = Drag::Moving;
      [[fallthrough]];
    case Drag::Moving: {
      // Beside the surface the guides go: a drop there places nothing.
      overlay_.guides = layer_->OnSurface(at);
      if (!overlay_.guides) {
        layer_->update();
        return;
      }
      const TwipsPoint p = DropPlace(at, pressOffset_, grid_);
      overlay_.guideRect = {p.x, p.y, atPress_.width, atPress_.height};
      layer_->update();
      return;
    }
    case Drag::BandPending:
      if (!BandStarted(press_, at, ui::kTwipsPerPixelX)) return;
      drag_ = Drag::Band;
      [[fallthrough]];
    case Drag::Band:
      overlay_.band = true;
      overlay_.bandRect = BandRect(press_, at);
      layer_->update();
      return;
    default:
      return;
  }
}

void DesignerForm::SurfaceRelease(TwipsPoint at, Qt::MouseButton button) {
  const Drag drag = drag_;
  drag_ = Drag::None;
  // The release of a handle ends its resize; only a release elsewhere brings the menu.
  if (button == Qt::RightButton && drag != Drag::Resizing) {
    findChild<QMenu*>(QStringLiteral("mnuFrEdit"))->popup(QCursor::pos());
    return;
  }
  const UserForm* form = FormAt(formIndex_);
  if (!form) return;
  if (drag == Drag::Resizing) {
    if (current_ < 0) gridLayer_->Redraw(grid_, form->width, form->height);
    if (current_ >= 0) host_->ReapplyElement(form->elements[static_cast<size_t>(current_)].id);
  } else if (drag == Drag::Moving && layer_->OnSurface(at)) {
    const TwipsPoint place = DropPlace(at, pressOffset_, grid_);
    if (dragMulti_) {
      const int32_t dx = SnapX(grid_, static_cast<double>(at.x) - press_.x), dy = SnapY(grid_, static_cast<double>(at.y) - press_.y);
      for (size_t i = 0; i < multiFlags_.size(); ++i) {
        if (!multiFlags_[i]) continue;
        TwipsRect r = ElementRect(static_cast<int>(i));
        r.left += dx;
        r.top += dy;
        ApplyElementRect(static_cast<int>(i), r);
      }
      multiFrame_.left = place.x;
      multiFrame_.top = place.y;
      multiBounds_.left += dx, multiBounds_.right += dx, multiBounds_.top += dy, multiBounds_.bottom += dy;
    } else if (current_ >= 0) {
      TwipsRect r = ElementRect(current_);
      const TwipsPoint p = LimitMove(place, r.width, r.height, form->width, form->height);
      r.left = p.x;
      r.top = p.y;
      ApplyElementRect(current_, r);
    }
  } else if (drag == Drag::Band) {
    const TwipsRect band = BandRect(press_, at);
    const int32_t part = ShownPartId();
    std::vector<int> caught;
    for (size_t i = 0; i < form->elements.size(); ++i) {
      const FormElement& el = form->elements[i];
      if (el.sheetId != 0 && form->sheetCount > 0 && el.sheetId != part) continue;
      if (BandCatches(band, {el.left, el.top, el.width, el.height})) caught.push_back(static_cast<int>(i));
    }
    SelectDesignEls(caught);
    return;
  }
  UpdatePanel();
  UpdateOverlay();
}

}  // namespace qen::designer
