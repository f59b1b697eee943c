#pragma once

// Gives the synchronisation run its question-book side: published question
// books follow the user across machines and stored results are resent.
void installQuestionBookSync();
