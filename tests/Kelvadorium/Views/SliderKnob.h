// Where a slider's knob is drawn, as its style places it: the point a test presses to drag it.
#pragma once

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

inline QPoint sliderKnob(const QSlider* slider) {
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  option.subControls = QStyle::SC_All;
  return slider->style()
      ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
      .center();
}
