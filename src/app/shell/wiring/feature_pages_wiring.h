#pragma once

class GlobalConfig;

// Puts the book list and the question studio behind the configuration's
// getBook and getQuestions, once per configuration: a book list model kept
// for an earlier main page stays kept.
void installFeaturePages(GlobalConfig &config);
