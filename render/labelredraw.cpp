#include "render/labelredraw.h"

#include "render/graphics.h"

RedrawOutcome RedrawLabel(bool snapshot, LabelStyle& style, const RenderContext& context,
                          LabelRenderer& renderer, const SnapshotTarget& target,
                          const QString& measuringTemplate) {
    RedrawOutcome outcome;
    if (!StartGraphics())
        return outcome;
    outcome.started = true;
    outcome.metrics = renderer.measureWindow(style, context.screenDpi, measuringTemplate);
    RenderedLabel drawn = renderer.RenderLabel(style, context, outcome.metrics);
    // A snapshot pass moves the renderer's picture on as well: the window must hear of it.
    outcome.changed = drawn.changed;
    if (snapshot) {
        const QSize size = outcome.metrics.size;
        outcome.snapshotPath = SaveLabelSnapshot(drawn.image, size.width(), size.height(),
                                                 style.overallTransparency, target);
    } else {
        outcome.image = std::move(drawn.image);
    }
    outcome.clockDrawn = context.progMode == 1;
    StopGraphics();
    return outcome;
}
