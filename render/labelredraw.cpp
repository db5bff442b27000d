#include "render/labelredraw.h"

#include "render/graphics.h"

RedrawOutcome RedrawLabel(bool snapshot, LabelStyle& style, const RenderContext& context,
                          LabelRenderer& renderer, const SnapshotTarget& target,
                          const QString& measuringTemplate) {
    RedrawOutcome outcome;
    if (!StartGraphics())
        return outcome;
    outcome.started = true;
    renderer.expectRedraw(style);
    outcome.metrics = renderer.measureWindow(style, context.screenDpi, measuringTemplate);
    // A snapshot is the label's own picture for pages and other programs, the same whatever
    // screen it was made on: it is drawn at scale 1.
    RenderContext drawContext = context;
    if (snapshot)
        drawContext.pixelRatio = 1;
    RenderedLabel drawn = renderer.RenderLabel(style, drawContext, outcome.metrics);
    // A snapshot pass moves the renderer's picture on as well: the window must hear of it.
    outcome.changed = drawn.changed;
    if (snapshot) {
        const QSize size = outcome.metrics.size;
        outcome.snapshot = SaveLabelSnapshot(drawn.image, size.width(), size.height(),
                                             style.overallTransparency, target);
    } else {
        outcome.image = std::move(drawn.image);
    }
    outcome.clockDrawn = context.progMode == 1;
    StopGraphics();
    return outcome;
}
