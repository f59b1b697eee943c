#pragma once

#include <memory>

// The book records are shared: one Book sits in several lists, a section is
// edited in place by the screen that shows it.
class Book;
class Sections;
class Attachments;
class File;
class Headline;
using BookPtr = std::shared_ptr<Book>;
using SectionsPtr = std::shared_ptr<Sections>;
using AttachmentsPtr = std::shared_ptr<Attachments>;
using FilePtr = std::shared_ptr<File>;
using HeadlinePtr = std::shared_ptr<Headline>;
