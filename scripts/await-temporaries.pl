#!/usr/bin/perl
# Names every statement of the given C++ files that awaits (co_await) and
# also holds a conditional operator or a lambda with captures: g++ 12
# destroys such temporaries wrongly there (see check-sources). Exits 1 when
# it names any.
use strict;
use warnings;

my $status = 0;
for my $file (@ARGV) {
    open(my $fh, '<', $file) or next;
    my $s = do { local $/; <$fh> };
    close $fh;
    # Comments and literals out, line breaks kept for the line numbers.
    $s =~ s{/\*.*?\*/}{ my $c = $&; $c =~ tr/\n//cd; $c }gse;
    $s =~ s{//[^\n]*}{}g;
    $s =~ s{R"([^(\s]*)\((.*?)\)\1"}{ my $c = $&; $c =~ tr/\n//cd; '""' . $c }gse;
    $s =~ s{"(?:\\.|[^"\\\n])*"}{""}g;
    $s =~ s{'(?:\\.|[^'\\\n])+'}{''}g;
    # A statement ends at ; { or }: a lambda body inside an argument list is
    # a statement of its own (it runs later, outside the awaiting one).
    my ($line, $startLine, $stmt) = (1, 1, '');
    for my $ch (split //, $s) {
        $line++ if $ch eq "\n";
        if ($ch eq ';' || $ch eq '{' || $ch eq '}') {
            if ($stmt =~ /\bco_await\b/) {
                my $why;
                if ($stmt =~ /\?/) {
                    $why = 'a conditional operator';
                } elsif ($stmt =~ /\bco_await\b.*\[\s*[^\]\s][^\]]*\]\s*(?:\(|mutable|$)/s) {
                    $why = 'a lambda with captures';
                }
                if ($why) {
                    (my $one = $stmt) =~ s/\s+/ /g;
                    $one =~ s/^ //;
                    print "$file:$startLine: $why in an awaiting statement: ", substr($one, 0, 160), "\n";
                    $status = 1;
                }
            }
            $stmt = '';
            $startLine = $line;
            next;
        }
        $startLine = $line if $stmt =~ /^\s*$/;
        $stmt .= $ch;
    }
}
exit $status;
