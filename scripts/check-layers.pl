#!/usr/bin/env perl
# The layers of src/ as README's layout table gives them, checked on every
# quoted include. Prints one line per include that breaks a rule and exits
# non-zero when there is any.
#
#   perl scripts/check-layers.pl [ROOT]     check src/ and tests/ of ROOT (this tree)
#
# Rules:
#   core-into-app     src/core includes nothing of src/app
#   core-upward       a core folder includes only folders below it
#   kit-upward        app/kit includes only src/core
#   session-upward    app/session includes only kit and src/core
#   feature-sideways  a feature folder includes no other feature folder
#   into-shell        only main.cpp, shell itself and the e2e, gallery and
#                     shell tests include app/shell; any test may include
#                     the shell's wiring (app/shell/wiring), whose fills it
#                     takes rather than keep a copy of them
#   widget-store      a screen file includes no store and no client (the
#                     SQLite wrapper, the book store, the question databases,
#                     messages.db, the network client, the transfer queue and
#                     the aggregation tool's client). A screen is a file of
#                     src/app outside shell/ (which opens them at start-up)
#                     whose header or source includes a QtWidgets header:
#                     a page's .cpp is a screen even when only its .h names
#                     QWidget
#   shared-store      a header of app/kit or app/session that is no screen
#                     includes no store and no client either: every screen
#                     includes them, and would see the store through them
#   service-reach     outside shell/ and session/, src/app does not fetch the
#                     book store or the network client itself
#                     (SQLIteService::getInstance, ApiService::_getInstance):
#                     the shell and the session hand them on
#   pair-loop         no .h/.cpp pair of src/ or server/ reaches itself
#                     through includes
#   folder-size       no folder holds more than 40 source files directly
use strict;
use warnings;
use File::Find;
use File::Basename qw(dirname);
use File::Spec;

# Lowest first. A core folder may include the folders before it.
my @core = qw(l10n base sqlite platform account books questions media net archives search studio sync library sharing
              workgroups messages aggregation
              runner services);
my %core_rank;
@core_rank{@core} = (0 .. $#core);

# What a screen may not include: every store and every client. Screens reach
# them through their logic or model.
my @widget_forbidden = (qr{^core/sqlite/}, qr{^core/books/store/sqlite_service[a-z_]*\.h$},
                        qr{^core/questions/(question_database|question_book_database|published_question_book_database|database_provider)\.h$},
                        qr{^core/messages/messages_db\.h$},
                        qr{^core/net/(api_service|http_service|transfer_queue)\.h$},
                        qr{^core/net/aggregation/aggregation_tool_service\.h$});
sub store_or_client {
    my ($target) = @_;
    my $inside = $target =~ s{^src/}{}r;
    return scalar grep { $inside =~ $_ } @widget_forbidden;
}

my $root = @ARGV ? File::Spec->rel2abs($ARGV[0]) : File::Spec->rel2abs(dirname(__FILE__) . '/..');
chdir $root or die "cannot enter $root: $!";

# The QtWidgets module's class headers, to tell a widget file by its includes.
my %widget_header;
for my $dir (glob('/usr/include/*/qt6/QtWidgets'), glob('/usr/include/qt6/QtWidgets')) {
    opendir(my $dh, $dir) or next;
    $widget_header{$_} = 1 for grep { /^Q[A-Z]\w*$/ } readdir $dh;
    closedir $dh;
}
die "check-layers: the QtWidgets headers were not found\n" unless %widget_header;

my @files;
find(sub { push @files, $File::Find::name if /\.(h|cpp)$/ }, grep { -d } 'src', 'tests', 'server');
@files = sort map { s{^\./}{}r } @files;
my %exists = map { $_ => 1 } @files;

sub resolve {
    my ($file, $inc) = @_;
    for my $base (dirname($file), 'src/core', 'src', 'tests', '.') {
        my $path = File::Spec->canonpath("$base/$inc");
        1 while $path =~ s{(^|/)(?!\.\./)[^/]+/\.\./}{$1};
        return $path if $exists{$path};
    }
    return undef;
}

# The folder that counts for the rules: a core folder, an app folder (its
# sub-folders count as the folder), main.cpp, or a test folder.
sub unit {
    my ($path) = @_;
    return "core/$1" if $path =~ m{^src/core/([^/]+)/};
    return "app/$1" if $path =~ m{^src/app/([^/]+)/};
    return 'main' if $path eq 'src/main.cpp';
    return "tests/$1" if $path =~ m{^tests/([^/]+)/};
    return $path;
}

my @broken;
my %pair_edges;
sub pair { my ($p) = @_; $p =~ s/\.(h|cpp)$//; return $p }

my %text;
for my $file (@files) {
    open(my $fh, '<', $file) or die "$file: $!";
    $text{$file} = do { local $/; <$fh> };
    close $fh;
}

# A screen by its pair: a page whose header includes <QWidget> and whose
# source includes only our own headers is a screen all the same.
my %widget_pair;
for my $file (@files) {
    while ($text{$file} =~ /^\s*#\s*include\s+<(Q\w+)>/mg) {
        $widget_pair{pair($file)} = 1 if $widget_header{$1};
    }
}

# The store and the client are fetched by the shell and the session only.
for my $file (grep { m{^src/app/} && !m{^src/app/(shell|session)/} } @files) {
    my $line = 0;
    for my $l (split /\n/, $text{$file}) {
        $line++;
        next if $l =~ m{^\s*//};
        push @broken, "service-reach $file:$line: fetches $1 itself"
            if $l =~ /\b(SQLIteService::getInstance|ApiService::_getInstance)\b/;
    }
}

for my $file (@files) {
    my $text = $text{$file};
    my $from = unit($file);
    my $widget = $widget_pair{pair($file)};
    my $line = 0;
    for my $l (split /\n/, $text) {
        $line++;
        next unless $l =~ /^\s*#\s*include\s+"([^"]+)"/;
        my $target = resolve($file, $1) or next;
        my $to = unit($target);
        $pair_edges{pair($file)}{pair($target)} = 1
            if $file =~ m{^(src|server)/} && $target =~ m{^(src|server)/} && pair($file) ne pair($target);
        my $where = "$file:$line: includes $target";
        if ($file =~ m{^src/app/} && $from ne 'app/shell' && $widget) {
            push @broken, "widget-store $where" if store_or_client($target);
        }
        if ($file =~ m{^src/app/(kit|session)/.*\.h$} && !$widget) {
            push @broken, "shared-store $where" if store_or_client($target);
        }
        next if $from eq $to;
        if ($to eq 'app/shell' && $from !~ m{^(main|tests/(e2e|gallery|shell))$}
            && !($file =~ m{^tests/} && $target =~ m{^src/app/shell/wiring/})) {
            push @broken, "into-shell $where";
            next;
        }
        next unless $file =~ m{^src/};
        if ($from =~ m{^core/(.+)$}) {
            my $f = $1;
            if ($to =~ m{^app/}) { push @broken, "core-into-app $where"; next }
            if ($to =~ m{^core/(.+)$}) {
                my $t = $1;
                die "check-layers: $file: folder src/core/$f is not in the layer table\n" unless exists $core_rank{$f};
                die "check-layers: $target: folder src/core/$t is not in the layer table\n" unless exists $core_rank{$t};
                push @broken, "core-upward $where" if $core_rank{$t} > $core_rank{$f};
            }
        } elsif ($from eq 'app/kit') {
            push @broken, "kit-upward $where" if $to =~ m{^app/};
        } elsif ($from eq 'app/session') {
            push @broken, "session-upward $where" if $to =~ m{^app/} && $to ne 'app/kit';
        } elsif ($from =~ m{^app/} && $from ne 'app/shell') {
            push @broken, "feature-sideways $where" if $to =~ m{^app/} && $to !~ m{^app/(kit|session)$};
        }
    }
}

# Pair loops: strongly connected components of more than one pair.
{
    my ($index, @stack, %on, %idx, %low) = (0);
    my $strong;
    $strong = sub {
        my ($v) = @_;
        $idx{$v} = $low{$v} = $index++;
        push @stack, $v;
        $on{$v} = 1;
        for my $w (sort keys %{ $pair_edges{$v} || {} }) {
            if (!exists $idx{$w}) {
                $strong->($w);
                $low{$v} = $low{$w} if $low{$w} < $low{$v};
            } elsif ($on{$w}) {
                $low{$v} = $idx{$w} if $idx{$w} < $low{$v};
            }
        }
        if ($low{$v} == $idx{$v}) {
            my @component;
            while (1) {
                my $w = pop @stack;
                delete $on{$w};
                push @component, $w;
                last if $w eq $v;
            }
            push @broken, 'pair-loop ' . join(' ', sort @component) if @component > 1;
        }
    };
    for my $v (sort keys %pair_edges) {
        $strong->($v) unless exists $idx{$v};
    }
}

my %per_folder;
$per_folder{dirname($_)}++ for grep { m{^src/} } @files;
for my $dir (sort keys %per_folder) {
    push @broken, "folder-size $dir holds $per_folder{$dir} source files (at most 40)" if $per_folder{$dir} > 40;
}

print "$_\n" for @broken;
exit(@broken ? 1 : 0);
