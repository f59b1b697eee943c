#pragma once

class Navigator;
class StateScope;

// The pages behind the studio's route names (StudioRoutes).
namespace StudioWiring {

// Registers the routes on the navigator; the pages use the window's root
// scope, which outlives them.
void installRoutes(Navigator &navigator, StateScope &scope);

} // namespace StudioWiring
