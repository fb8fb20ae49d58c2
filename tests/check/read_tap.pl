# Reads a TAP file with Perl's TAP::Parser, as prove does, and prints what it found as JSON.
use strict;
use warnings;
use JSON::PP;
use TAP::Parser;

open my $in, '<:raw', $ARGV[0] or die "$ARGV[0]: $!";
my $tap = do { local $/; <$in> };
my $parser = TAP::Parser->new({ tap => $tap });
my (@tests, @yaml, $bailout, $plan);
while (my $result = $parser->next) {
    if ($result->is_test) {
        push @tests, { number => $result->number + 0, ok => $result->is_ok ? JSON::PP::true : JSON::PP::false,
                       description => $result->description, directive => $result->directive,
                       explanation => $result->explanation };
    } elsif ($result->is_yaml) {
        push @yaml, { test => scalar @tests, data => $result->data };
    } elsif ($result->is_bailout) {
        $bailout = $result->explanation;
    } elsif ($result->is_plan) {
        $plan = $result->plan;
    }
}
print JSON::PP->new->canonical->encode({
    version => $parser->version + 0, tests => \@tests, yaml => \@yaml, bailout => $bailout,
    plan => $plan, parse_errors => [ $parser->parse_errors ],
    passed => [ map { $_ + 0 } $parser->passed ], failed => [ map { $_ + 0 } $parser->failed ],
    skipped => [ map { $_ + 0 } $parser->skipped ] });
