#!/usr/bin/env perl
# The seams between features (README, "How one feature reaches another"):
# one name, one place, filled in one place.
#
#   port-name  a struct of functions through which code reaches outside
#              itself is called <Feature>Ports, not Hooks, Host, Context,
#              Services, Dialogs or Port.
#   port-file  <Feature>Ports is declared in <feature>_ports.h, the name in
#              snake case (StudioPorts in studio_ports.h).
#   port-fill  ports are made and filled only in src/app/shell/wiring/: no
#              constructor or static factory of a ports struct, no function
#              that returns one, no local ports value anywhere else in src/.
#              A default that does real work, or one that only says the
#              function is missing, hides an unfilled port until a click.
#   port-stand-in  no "not available" stand-in (notAvailable...,
#              PlaceholderPage) anywhere in src/: every port is filled and
#              every page is built.
#
# Usage: check-ports.pl ROOT. Prints "RULE file:line: what" for each place
# that breaks a rule; exits 1 when there is any.
use strict;
use warnings;
use File::Find;

my $root = shift // '.';
chdir $root or die "cannot enter $root: $!\n";
my @files;
find(sub { push @files, $File::Find::name if -f && /\.(h|cpp)$/ }, 'src') if -d 'src';
@files = sort map { s{^\./}{}r } @files;

# The core cannot reach the app's wiring: its own lower layers ask the upper
# ones (the published question books' folder and store, the device id kept
# in the book store) through the core's ports, and the core's composition
# root answers those itself. That one place may make the core's ports.
my %coreRoot = map { $_ => 1 } ('src/core/services/core_services.cpp CorePorts');

my $seamSuffix = qr/(?:Hooks|Host|Context|Services|Dialogs|Port)/;
my @found;

sub snake {
    my $name = shift;
    $name =~ s/([a-z0-9])([A-Z])/$1_$2/g;
    $name =~ s/([A-Z]+)([A-Z][a-z])/$1_$2/g;
    return lc $name;
}

sub lineOf { my ($text, $at) = @_; return 1 + (substr($text, 0, $at) =~ tr/\n//); }

for my $file (@files) {
    open my $fh, '<', $file or die "$file: $!\n";
    local $/;
    my $text = <$fh>;
    close $fh;
    # Comments and strings say nothing about the code's shape.
    (my $code = $text) =~ s{//[^\n]*}{' ' x length($&)}ge;
    $code =~ s{/\*.*?\*/}{($& =~ s/[^\n]/ /gr)}gse;
    $code =~ s{"(?:\\.|[^"\\\n])*"}{'"' . (' ' x (length($&) - 2)) . '"'}ge;

    my $inWiring = $file =~ m{^src/app/shell/wiring/};
    push @found, "port-stand-in $file:" . lineOf($code, $-[0]) . ": $1 stands in for a port or page: fill or build it" while $code =~ /\b(notAvailable\w*|PlaceholderPage)\b/g;

    # Every struct with its body, nested ones too.
    while ($code =~ /\bstruct\s+(\w+)\s*(?::[^{;]*)?\{/g) {
        my ($name, $open) = ($1, pos($code));
        my ($depth, $at) = (1, $open);
        while ($depth > 0 && $at < length $code) {
            my $c = substr($code, $at++, 1);
            $depth++ if $c eq '{';
            $depth-- if $c eq '}';
        }
        my $body = substr($code, $open, $at - $open - 1);
        my $line = lineOf($code, $open);
        my $isSeam = $body =~ /std::function\s*</;
        if ($isSeam && $name =~ /^(?:\w*$seamSuffix)$/ && $name !~ /Ports$/) {
            push @found, "port-name $file:$line: $name: a seam is named <Feature>Ports";
        }
        if ($name =~ /Ports$/) {
            my $want = snake($name) . '.h';
            my ($base) = $file =~ m{([^/]+)$};
            push @found, "port-file $file:$line: $name belongs in $want" if $base ne $want;
            if (!$inWiring && $body =~ /(?:^|[;{}\s])(?:explicit\s+)?\Q$name\E\s*\(/) {
                push @found, "port-fill $file:$line: $name has a constructor: fill it in src/app/shell/wiring/";
            }
        }
    }
    next if $inWiring;
    # Made or filled outside the wiring: a constructor defined apart, a
    # static factory, a function that returns ports, a local ports value.
    while ($code =~ /\b(\w+Ports)::\1\s*\(/g) {
        push @found, "port-fill $file:" . lineOf($code, pos($code)) . ": $1 is filled by its constructor: fill it in src/app/shell/wiring/";
    }
    while ($code =~ /^[ \t]*(?:static\s+)?(?:inline\s+)?(?:const\s+)?(\w+Ports)\s+([\w:]+)\s*\(/mg) {
        my ($type, $fn) = ($1, $2);
        next if $fn =~ /^_/;
        push @found, "port-fill $file:" . lineOf($code, pos($code)) . ": $fn makes a $type: fill it in src/app/shell/wiring/";
    }
    next unless $file =~ /\.cpp$/;
    while ($code =~ /^[ \t]+(?:const\s+)?(?:auto|\w+Ports)\s+(\w+)\s*(?:=\s*(\w+Ports)\s*[\{(;]|[;{]|=\s*\{)/mg) {
        my ($var, $type, $start) = ($1, $2, $-[0]);
        my $decl = substr($code, $-[0], $+[0] - $-[0]);
        ($type) = $decl =~ /(\w+Ports)/ unless $type;
        next unless $type && $var !~ /^_/;
        push @found, "port-fill $file:" . lineOf($code, $start) . ": a $type is made here: fill it in src/app/shell/wiring/";
    }
}

@found = grep {
    my ($rule, $file, $type) = /^(\S+) ([^:]+):\d+: (?:a |\S+ makes a |)(\w+Ports)/;
    my $key = defined $type ? "$file $type" : '';
    !(defined $rule && $rule eq 'port-fill' && $coreRoot{$key});
} @found;
print "$_\n" for @found;
exit(@found ? 1 : 0);
