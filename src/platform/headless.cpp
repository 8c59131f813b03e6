/*
 * The count of presented frames serves as the clock: scripted keys and input events fall due when
 * that count, advanced by each present(), reaches their number.
 */
#include "platform/headless.h"

#include <cstring>

namespace marshook::platform {

bool HeadlessBackend::setVideoMode(int mode) {
  mode_ = mode;
  if (mode == kMode13h) std::memset(frame_, 0, sizeof frame_);  // the switch clears the screen
  return true;
}

void HeadlessBackend::present(const uint8_t* frame, const Dac& dac) {
  if (handler_) handler_(frame, dac, framesPresented_);
  ++framesPresented_;
}

bool HeadlessBackend::keyWaiting() {
  return keyAfter_ != kNever && framesPresented_ >= keyAfter_;
}

bool HeadlessBackend::nextInput(InputEvent& event) {
  // Only the front event is tested, so one due after 5 frames holds back a later entry due after
  // 2.
  if (input_.empty() || input_.front().first > framesPresented_) return false;
  event = input_.front().second;
  input_.pop_front();
  return true;
}

}  // namespace marshook::platform
