#pragma once

class SectionHost;

// Gives the section page its map view: the editor, the player as a page of
// its own, and the player shown in place of the section page while the
// book is shown as a map, through the section pages' host. Called once the
// window's navigator exists.
void installMapViewHooks(SectionHost &sections);
