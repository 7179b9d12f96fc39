#pragma once

// Registers the embedded resources (translation, icon). The resources live in a static
// library, so whoever needs them first calls this; repeated calls do nothing.
void initAmbrelixResources();
