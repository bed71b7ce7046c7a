#pragma once
#include <QRect>
#include <QRegion>
#include <QSize>

namespace imagesaver::transition {

// A widget's geometry is in logical units; on a screen with a device pixel
// ratio above 1 each unit covers several device pixels. The display control
// composes and animates in device pixels and talks to Qt (update regions,
// paint events) in logical units. Conversions of areas round outward, so an
// area always covers every pixel the original touches.

// A usable ratio: anything not above 0 counts as 1.
qreal UsablePixelRatio(qreal ratio);

// The device size of a logical size, rounded to the nearest pixel as Qt sizes
// a window's backing store.
QSize LogicalToDeviceSize(QSize logical, qreal ratio);

// The device pixels a logical rectangle touches.
QRect LogicalToDeviceRect(const QRect& logical, qreal ratio);
QRegion LogicalToDeviceRegion(const QRegion& logical, qreal ratio);

// The logical rectangle covering every logical unit a device rectangle
// touches.
QRect DeviceToLogicalRect(const QRect& device, qreal ratio);
QRegion DeviceToLogicalRegion(const QRegion& device, qreal ratio);

}  // namespace imagesaver::transition
