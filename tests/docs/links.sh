#!/usr/bin/env bash
# Every relative link of the READMEs and of the Markdown pages of docs/
# leads somewhere: to a file of the repository and, after a "#", to a
# heading of that page, named the way GitHub names the anchor of a heading
# (lower case, punctuation dropped, spaces as "-", "-1", "-2" after a name
# that is taken). Links out of the repository are not followed.
#
#   links.sh SOURCE_DIR
set -euo pipefail
cd "$1"
exec perl -CSD -Mutf8 -e '
use strict;
use warnings;
use File::Basename qw(dirname);

my %anchors;  # page => { anchor => 1 }
sub anchors_of {
    my ($page) = @_;
    return $anchors{$page} if $anchors{$page};
    my (%seen, %names);
    open(my $in, "<:encoding(UTF-8)", $page) or die "$page: $!\n";
    my $fenced = 0;
    while (my $line = <$in>) {
        if ($line =~ /^```/) { $fenced = !$fenced; next }
        next if $fenced || $line !~ /^#{1,6}\s+(.*?)\s*$/;
        my $name = lc $1;
        $name =~ s/[^\p{Word}\- ]//g;
        $name =~ s/ /-/g;
        my $n = $seen{$name}++;
        $names{$n ? "$name-$n" : $name} = 1;
    }
    return $anchors{$page} = \%names;
}

my ($links, $failures) = (0, 0);
for my $page (@ARGV) {
    open(my $in, "<:encoding(UTF-8)", $page) or die "$page: $!\n";
    my ($fenced, $number) = (0, 0);
    while (my $line = <$in>) {
        $number++;
        if ($line =~ /^```/) { $fenced = !$fenced; next }
        next if $fenced;
        $line =~ s/`[^`]*`//g;
        while ($line =~ /\]\(([^)\s]+)\)/g) {
            my $target = $1;
            next if $target =~ m{^[a-z]+:};
            $links++;
            my ($file, $anchor) = $target =~ /^([^#]*)(?:#(.*))?$/;
            my $path = $file eq "" ? $page : dirname($page) . "/" . $file;
            if (!-e $path) {
                print "FAILED: $page:$number: $target: no such file\n";
                $failures++;
            } elsif (defined $anchor && $path =~ /\.md$/ && !anchors_of($path)->{$anchor}) {
                print "FAILED: $page:$number: $target: no such heading\n";
                $failures++;
            }
        }
    }
}
print "$links links of ", scalar(@ARGV), " pages checked, $failures failed\n";
exit($failures ? 1 : 0);
' README.md README.ja.md docs/*.md
